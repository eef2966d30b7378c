// Each module of the kobre program opened the way the program opens it: the
// entry function found, the table of this build, and the code behind it
// working from inside the module (its own copy of our code and its libraries,
// none of which the program links). And what the loader says when it cannot.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>

#include "media/MciStrings.h"
#include "modules/ModuleTables.h"
#include "platform/ModuleLoader.h"
#include "tests/storage/TempFolder.h"
#include "tests/support/mail/LoopbackSmtp.h"
#include "tools/writers/MidiWriter.h"
#include "tools/writers/MovieWriter.h"

namespace kobre::modules {
namespace {

using kobre::testing::TempFolder;

// The modules the build put beside the program, found through the
// environment as a test of the program would.
template <class Table>
const Table* open(const char* file, const char* entry, std::string& error,
                  const char* folder = KOBRE_MODULE_FOLDER) {
  ::setenv("KOBRE_MODULE_DIR", folder, 1);
  // The module folder variable is set only around this call, so each caller, including the failure
  // cases below, picks its own folder. On failure the result is null and `error` says why.
  void* address = platform::openModuleEntry(file, entry, error);
  ::unsetenv("KOBRE_MODULE_DIR");
  // The entry is called as a function with no arguments that returns the module's table.
  return address != nullptr ? reinterpret_cast<const Table* (*)()>(address)() : nullptr;
}

TEST(Modules, TheMovieModuleDecodesAMovieAndItsSound) {
  std::string error;
  const auto* m = open<MovieModule>("kobre-movie", "kobre_movie_module", error);
  ASSERT_NE(m, nullptr) << error;
  // `EXPECT_STREQ` compares contents, so a module from a different build fails here.
  EXPECT_STREQ(m->build, kBuild);
  writers::MovieSource source = writers::solidMovie(64, 48, 5, 25, {0x2020E0});
  // Constant non-zero samples, so the decoded audio has something to return.
  source.sound.assign(2 * 8000, 6000);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(writers::writeMpegMovie(source, bytes, error)) << error;
  std::vector<int16_t> stereo;
  int rate = 0;
  EXPECT_TRUE(m->decodeMovieAudio(bytes, stereo, rate, 48000));
  EXPECT_GT(rate, 0);
  EXPECT_FALSE(stereo.empty());
  std::unique_ptr<MovieStream> movie = m->makeMovieStream();
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie->open(bytes));
  EXPECT_EQ(movie->width(), 64);
  EXPECT_EQ(movie->height(), 48);
  ASSERT_TRUE(movie->nextFrame());
  std::vector<uint32_t> pixels(64 * 48);
  ASSERT_TRUE(movie->convert(pixels.data(), 64, 64, 48));
  // The source colour 0x2020E0 has E0 in its low byte. The 0xA0 threshold leaves room for the
  // movie coding to shift it.
  EXPECT_GT(pixels[24 * 64 + 32] & 0xFF, 0xA0u);  // blue
}

TEST(Modules, TheAudioCodecModuleDecodesMuLaw) {
  std::string error;
  const auto* m = open<AudioCodecModule>("kobre-audiocodec", "kobre_audiocodec_module", error);
  ASSERT_NE(m, nullptr) << error;
  EXPECT_STREQ(m->build, kBuild);
  WaveFormat f;
  f.formatTag = kWaveFormatMuLaw;
  f.channels = 1;
  f.samplesPerSec = 8000;
  f.avgBytesPerSec = 8000;
  f.blockAlign = 1;
  f.bitsPerSample = 8;
  std::unique_ptr<AudioDecoder> decoder = m->makeAvDecoder(f, {});
  ASSERT_NE(decoder, nullptr);
  // 800 one-byte samples at 8000 Hz, which is 0.1 s of mono sound.
  const std::vector<uint8_t> data(800, 0x00);  // mu-law's most negative value
  uint32_t code = 0;
  ASSERT_TRUE(decoder->begin(data, code)) << code;
  std::vector<int16_t> out(1000);
  int64_t total = 0;
  // Decodes until a call returns 0 or less. Each call gets only the room still free, 1000 - total.
  for (int64_t n; (n = decoder->decode(out.data() + total, 1000 - total, code)) > 0;) total += n;
  // Mu-law turns each byte into one sample, so 800 bytes give 800 samples.
  EXPECT_EQ(total, 800);
  EXPECT_LT(out[400], -30000);
}

TEST(Modules, TheMidiModuleRendersASong) {
  std::string error;
  const auto* m = open<MidiModule>("kobre-midi", "kobre_midi_module", error);
  ASSERT_NE(m, nullptr) << error;
  EXPECT_STREQ(m->build, kBuild);
  std::unique_ptr<MidiRenderer> synth = m->makeMidiRenderer();
  ASSERT_NE(synth, nullptr);
  // Fails with the message shown when no General MIDI soundfont can be found.
  ASSERT_TRUE(synth->create(defaultSoundFonts(), 44100)) << "no General MIDI soundfont";
  MidiSong song;
  // At 480 ticks a beat, 960 ticks at 120 beats a minute is one second, so the note covers the
  // whole mix below.
  ASSERT_TRUE(readMidiFile(writers::writeMidiFile({{0, 960, 60, 110, 0}}, 120, 0), song));
  synth->play(&song);
  // 22050 frames of two samples each, which is half a second at 44100 Hz.
  std::vector<int16_t> frames(2 * 22050, 0);
  synth->mix(frames.data(), 22050);
  double sum = 0;
  for (int16_t v : frames) sum += double(v) * v;
  // Root mean square over every sample, both channels together.
  EXPECT_GT(std::sqrt(sum / static_cast<double>(frames.size())), 100.0);
}

TEST(Modules, TheMailModuleDeliversAMail) {
  std::string error;
  const auto* m = open<MailModule>("kobre-mail", "kobre_mail_module", error);
  ASSERT_NE(m, nullptr) << error;
  EXPECT_STREQ(m->build, kBuild);
  test::LoopbackSmtp server;
  support::MailMessage message;
  message.from = "player@example.org";
  message.to = {"support@example.com"};
  message.subject = "KOBRE support mail";
  message.bodyUtf8 = "症状：画面が消える\n";
  const support::MailResult result =
      m->sendMail({"127.0.0.1", server.port(), 5000, 10000}, message, nullptr);
  ASSERT_TRUE(result.sent) << result.error;
  ASSERT_EQ(server.deliveries().size(), 1u);
  // The server got exactly the message's recipient list.
  EXPECT_EQ(server.deliveries()[0].recipients, std::vector<std::string>{"support@example.com"});
}

TEST(Modules, TheSpeechAndTextSocketModulesMakeTheirObjects) {
  std::string error;
  const auto* speech = open<SpeechModule>("kobre-speech", "kobre_speech_module", error);
  ASSERT_NE(speech, nullptr) << error;
  EXPECT_STREQ(speech->build, kBuild);
  EXPECT_NE(speech->makeSpeech(), nullptr);
  const auto* socket = open<TextSocketModule>("kobre-textsocket", "kobre_textsocket_module", error);
  ASSERT_NE(socket, nullptr) << error;
  EXPECT_STREQ(socket->build, kBuild);
  std::unique_ptr<platform::TextOut> out = socket->makeTextOut(nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->serve(0));  // nothing served
}

TEST(Modules, WhatTheLoaderSaysWhenItCannot) {
  TempFolder dir;
  dir.write("broken.so", std::string_view("not a shared object"));
  struct Case {
    const char* what;
    const char* folder;
    const char* file;
    const char* entry;
    const char* said;  // a part of the error
  } cases[] = {
      {"no such file", "", "kobre-movie", "kobre_movie_module", "kobre-movie.so"},
      {"no shared object", "", "broken", "kobre_movie_module", "broken.so"},
      {"another module's entry", KOBRE_MODULE_FOLDER, "kobre-midi", "kobre_movie_module",
       "kobre_movie_module"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty folder in the table means the test's own temporary folder, which is only known once
    // `dir` exists.
    const std::string folder = *c.folder != 0 ? c.folder : dir.str();
    std::string error;
    // The third case opens the MIDI module's file but asks for the movie module's entry, so the
    // lookup fails and names the missing symbol.
    EXPECT_EQ(open<MovieModule>(c.file, c.entry, error, folder.c_str()), nullptr);
    // The first two cases show that the loader adds ".so" to the file name and reports the full
    // name.
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kobre::modules
