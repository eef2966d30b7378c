// The MIDI player's sound: one FluidSynth synthesizer with a General MIDI
// soundfont, fed from a MidiSong and mixed into our mixer as a source.
// Linked into the MIDI module and the tests, never into the kobre program;
// the threads are MidiRenderer's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/MidiFile.h"
#include "media/MidiRenderer.h"

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace kobre {

class MidiSynth : public MidiRenderer {
 public:
  MidiSynth() = default;
  ~MidiSynth() override;
  MidiSynth(const MidiSynth&) = delete;
  MidiSynth& operator=(const MidiSynth&) = delete;

  // MidiRenderer.
  bool create(const std::vector<std::string>& soundFonts, int sampleRate) override;
  bool isReady() const override { return synth_ != nullptr; }
  void play(const MidiSong* song) override;
  void stop() override;
  bool finished() const override { return song_ == nullptr || done_; }
  void setGain(float gain) override { gain_ = gain; }
  const MidiSong* song() const override { return song_; }

  void mix(int16_t* frames, int frameCount) override;

 private:
  void dispatch(const MidiEvent& e);
  void render(int16_t* frames, int count);

  _fluid_hashtable_t* settings_ = nullptr;
  _fluid_synth_t* synth_ = nullptr;
  int rate_ = 44100;
  const MidiSong* song_ = nullptr;
  size_t next_ = 0;
  uint64_t frame_ = 0;  // frames played of the song
  bool done_ = false;
  float gain_ = 1.0f;
  std::vector<float> left_, right_;
};

}  // namespace kobre
