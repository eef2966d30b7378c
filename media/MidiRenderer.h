// What the command-string service needs of a MIDI synthesizer: a General
// MIDI soundfont, a song fed to it and its sound mixed into our mixer as a
// source. MidiSynth (FluidSynth) implements it; the kobre program reaches it
// through the MIDI module, loaded when the first MIDI piece is opened.
//
// Threads: mix() runs on the audio thread (desktop) or in the virtual
// clock's sleep (headless); play, stop and setGain are called with the sound
// device locked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/MidiFile.h"
#include "platform/Audio.h"

namespace kobre {

class MidiRenderer : public platform::AudioSource {
 public:
  // Makes the synthesizer at the output rate with the first soundfont of the
  // list that loads; false when none does.
  virtual bool create(const std::vector<std::string>& soundFonts, int sampleRate) = 0;
  virtual bool isReady() const = 0;

  // Starts song from its beginning (the song must outlive its playing);
  // whatever played before is cut off.
  virtual void play(const MidiSong* song) = 0;
  virtual void stop() = 0;
  // Whether the current song has passed its last event.
  virtual bool finished() const = 0;
  virtual void setGain(float gain) = 0;
  virtual const MidiSong* song() const = 0;
};

// A new synthesizer (not created yet); null when it cannot be had (the kobre
// program's MIDI module failed to load, which its log says).
std::unique_ptr<MidiRenderer> makeMidiRenderer();

}  // namespace kobre
