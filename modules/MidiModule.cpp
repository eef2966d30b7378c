// kobre-midi.so: MidiSynth behind the MIDI table.
#include "modules/ModuleTables.h"

const kobre::modules::MidiModule* kobre_midi_module() {
  static const kobre::modules::MidiModule table{kobre::modules::kBuild, &kobre::makeMidiRenderer};
  return &table;
}
