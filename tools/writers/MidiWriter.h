// Standard MIDI files for tools and tests: one track of notes at a tempo.
#pragma once

#include <cstdint>
#include <vector>

namespace kobre::writers {

struct MidiNote {
  uint32_t startTick = 0;
  uint32_t lengthTicks = 0;
  uint8_t key = 60;
  uint8_t velocity = 96;
  uint8_t channel = 0;
};

// Format 0 (one track) or 1 (a tempo track, then the notes' track), 480
// ticks a quarter note, the given General MIDI program on each channel used.
std::vector<uint8_t> writeMidiFile(const std::vector<MidiNote>& notes, double bpm = 120,
                                   uint8_t program = 0, int format = 0);

// How the notes' track is written, for files in the styles other tools write.
struct MidiStyle {
  // Notes end with a note-on of velocity 0 and a status byte the event before
  // had is left out (running status).
  bool runningStatus = false;
  // A marker meta event before every note-on and a system exclusive message
  // before every note end, with running status going on across them.
  bool eventsBetween = false;
};
std::vector<uint8_t> writeMidiFile(const std::vector<MidiNote>& notes, double bpm, uint8_t program,
                                   int format, const MidiStyle& style);

// A standard MIDI file wrapped as a RIFF "RMID" file (its "data" chunk), with
// an "INFO" list chunk before it as such files carry.
std::vector<uint8_t> wrapRmid(const std::vector<uint8_t>& midiFile);

}  // namespace kobre::writers
