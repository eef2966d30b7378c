// kobre-audiocodec.so: libavcodec's WAVE decoders behind the audio codec table.
#include "modules/ModuleTables.h"

const kobre::modules::AudioCodecModule* kobre_audiocodec_module() {
  static const kobre::modules::AudioCodecModule table{kobre::modules::kBuild,
                                                      &kobre::makeAvDecoder};
  return &table;
}
