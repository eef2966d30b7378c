#pragma once

// Self-voicing on the desktop: Qt TextToSpeech over speech-dispatcher. A
// build without Qt TextToSpeech, or a desktop without a speech engine, is
// reported through available() and reads nothing.

#include <memory>
#include <string>

#include "platform/Speech.h"

class QTextToSpeech;

namespace kobre::platform::qt {

class QtSpeech : public Speech {
 public:
  QtSpeech();
  ~QtSpeech() override;

  bool available(std::string& why) override;
  void say(std::string_view utf8, int volume) override;
  void stop() override;

 private:
  bool looked_ = false;
  std::string why_;
  std::unique_ptr<QTextToSpeech> tts_;
};

}  // namespace kobre::platform::qt
