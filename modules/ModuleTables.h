// The entry tables of the kobre program's modules. Each module is a shared
// library that holds the code needing one large library set (FFmpeg's
// demuxers and decoders, FluidSynth, libcurl, Qt's speech or network
// libraries) and exports one function that returns its table; the program
// opens it when a movie, a compressed sound, a MIDI piece, a mail, the
// self-voicing or the message text socket first needs it (LoadedCodecs.cpp,
// LoadedPlayerAids.cpp). Program and
// modules come from the same build: C++ types cross between them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "media/MidiRenderer.h"
#include "media/MovieStream.h"
#include "platform/Log.h"
#include "platform/Speech.h"
#include "platform/TextOut.h"
#include "sound/AudioDecoder.h"
#include "support/mail/SmtpMail.h"

#ifndef KOBRE_MODULE_BUILD
#error "KOBRE_MODULE_BUILD names the build (modules/CMakeLists.txt)"
#endif

namespace kobre::modules {

// A module of another build is refused: the types it hands over may differ.
inline constexpr const char* kBuild = KOBRE_MODULE_BUILD;

// kobre-movie.so: movies (libavformat, libavcodec, libswscale).
struct MovieModule {
  const char* build;
  std::unique_ptr<MovieStream> (*makeMovieStream)();
  bool (*decodeMovieAudio)(std::span<const uint8_t> bytes, std::vector<int16_t>& stereo,
                           int& sampleRate, uint64_t maxFrames);
};

// kobre-audiocodec.so: the WAVE formats libavcodec decodes (ADPCM, A-law,
// mu-law, GSM 6.10, MPEG layer 3).
struct AudioCodecModule {
  const char* build;
  std::unique_ptr<AudioDecoder> (*makeAvDecoder)(const WaveFormat& source,
                                                 std::span<const uint8_t> extra);
};

// kobre-midi.so: the MIDI synthesizer (FluidSynth).
struct MidiModule {
  const char* build;
  std::unique_ptr<MidiRenderer> (*makeMidiRenderer)();
};

// kobre-mail.so: sending mail over SMTP (libcurl).
struct MailModule {
  const char* build;
  support::MailResult (*sendMail)(const support::MailServer& server,
                                  const support::MailMessage& message,
                                  const std::atomic<bool>* cancel);
};

// kobre-speech.so: self-voicing (Qt TextToSpeech).
struct SpeechModule {
  const char* build;
  std::unique_ptr<platform::Speech> (*makeSpeech)();
};

// kobre-textsocket.so: the message text's clipboard and WebSocket (Qt
// WebSockets and Network).
struct TextSocketModule {
  const char* build;
  std::unique_ptr<platform::TextOut> (*makeTextOut)(platform::Log* log);
};

}  // namespace kobre::modules

// The entry functions, one per module.
#define KOBRE_MODULE_EXPORT __attribute__((visibility("default")))
extern "C" {
KOBRE_MODULE_EXPORT const kobre::modules::MovieModule* kobre_movie_module();
KOBRE_MODULE_EXPORT const kobre::modules::AudioCodecModule* kobre_audiocodec_module();
KOBRE_MODULE_EXPORT const kobre::modules::MidiModule* kobre_midi_module();
KOBRE_MODULE_EXPORT const kobre::modules::MailModule* kobre_mail_module();
KOBRE_MODULE_EXPORT const kobre::modules::SpeechModule* kobre_speech_module();
KOBRE_MODULE_EXPORT const kobre::modules::TextSocketModule* kobre_textsocket_module();
}
