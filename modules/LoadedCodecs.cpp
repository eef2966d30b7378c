/*
 * Opens each optional module on first use, checks its table against this program's build, and
 * forwards the public codec and mail calls to it. load resolves the module's entry function, calls
 * it for the table and refuses a table whose build string differs from kBuild. Function-local
 * statics run each load once, even when threads race, and keep a null result too, so a failed
 * module is never retried. A failure logs one line through moduleLog, and the forwarded call then
 * returns null, false or a failed MailResult.
 */
#include "modules/LoadedCodecs.h"

#include <string>

#include "modules/ModuleTables.h"
#include "platform/ModuleLoader.h"
#include "platform/posix/StreamLog.h"

namespace kobre {

namespace modules {

namespace {

// Writes to descriptor 2, standard error, until setModuleLog names another log.
platform::FdLog standardError(2);
// Atomic so a worker thread loading the mail module reads a whole pointer while setModuleLog
// replaces it.
std::atomic<platform::Log*> moduleLog{&standardError};

// The module's table, or null after one log line saying why not.
template <class Table>
const Table* load(const char* name, const char* entry) {
  std::string error;
  void* address = platform::openModuleEntry(name, entry, error);
  const Table* table = nullptr;
  if (address != nullptr) {
    // The entry is called as a function without arguments that returns the module's table.
    table = reinterpret_cast<const Table* (*)()>(address)();
    // A table from another build is refused and the message names both builds.
    if (table == nullptr || std::string_view(table->build) != kBuild) {
      error = std::string(name) + " is of another build (" +
              (table != nullptr ? table->build : "none") + ", this program " + kBuild + ")";
      table = nullptr;
    }
  }
  // At most one line per module, since each caller's static keeps the null.
  if (table == nullptr) moduleLog.load()->write("module " + std::string(name) + ": " + error);
  return table;
}

// Each opened once, on first use, from whichever thread comes first.
const MovieModule* movie() {
  static const MovieModule* table = load<MovieModule>("kobre-movie", "kobre_movie_module");
  return table;
}

const AudioCodecModule* audioCodec() {
  static const AudioCodecModule* table =
      load<AudioCodecModule>("kobre-audiocodec", "kobre_audiocodec_module");
  return table;
}

const MidiModule* midi() {
  static const MidiModule* table = load<MidiModule>("kobre-midi", "kobre_midi_module");
  return table;
}

const MailModule* mail() {
  static const MailModule* table = load<MailModule>("kobre-mail", "kobre_mail_module");
  return table;
}

}  // namespace

const SpeechModule* speechModule() {
  static const SpeechModule* table = load<SpeechModule>("kobre-speech", "kobre_speech_module");
  return table;
}

const TextSocketModule* textSocketModule() {
  static const TextSocketModule* table =
      load<TextSocketModule>("kobre-textsocket", "kobre_textsocket_module");
  return table;
}

void setModuleLog(platform::Log* log) {
  // A null log restores standard error.
  moduleLog = log != nullptr ? log : &standardError;
}

}  // namespace modules

std::unique_ptr<MovieStream> makeMovieStream() {
  const modules::MovieModule* m = modules::movie();
  return m != nullptr ? m->makeMovieStream() : nullptr;
}

bool decodeMovieAudio(std::span<const uint8_t> bytes, std::vector<int16_t>& stereo, int& sampleRate,
                      uint64_t maxFrames) {
  // The outputs are cleared before the lookup, so a missing module leaves them empty.
  stereo.clear();
  sampleRate = 0;
  const modules::MovieModule* m = modules::movie();
  return m != nullptr && m->decodeMovieAudio(bytes, stereo, sampleRate, maxFrames);
}

std::unique_ptr<AudioDecoder> makeAvDecoder(const WaveFormat& source,
                                            std::span<const uint8_t> extra) {
  const modules::AudioCodecModule* m = modules::audioCodec();
  return m != nullptr ? m->makeAvDecoder(source, extra) : nullptr;
}

std::unique_ptr<MidiRenderer> makeMidiRenderer() {
  const modules::MidiModule* m = modules::midi();
  return m != nullptr ? m->makeMidiRenderer() : nullptr;
}

namespace support {

MailResult sendMail(const MailServer& server, const MailMessage& message,
                    const std::atomic<bool>* cancel) {
  const modules::MailModule* m = modules::mail();
  // A missing mail module gives a failed result with its own message rather than a null.
  if (m == nullptr) return MailResult{false, "the mail sending module cannot be loaded"};
  return m->sendMail(server, message, cancel);
}

}  // namespace support

}  // namespace kobre
