// kobre-speech.so: QtSpeech behind the speech table.
#include "modules/ModuleTables.h"
#include "platform/qt/QtPlayerAids.h"

const kobre::modules::SpeechModule* kobre_speech_module() {
  // One static table holding this build's name and the Qt speech factory; each call returns its
  // address.
  static const kobre::modules::SpeechModule table{kobre::modules::kBuild,
                                                  &kobre::platform::qt::makeQtSpeech};
  return &table;
}
