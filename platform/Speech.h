// The desktop's speech service, for self-voicing: reads text aloud.
#pragma once

#include <string>
#include <string_view>

namespace kobre::platform {

class Speech {
 public:
  virtual ~Speech() = default;

  // Whether there is a speech engine to read with; when there is none, why
  // (for the log).
  virtual bool available(std::string& why) = 0;
  // Reads the text (UTF-8) at volume 0..100, cutting off what was being read.
  virtual void say(std::string_view utf8, int volume) = 0;
  virtual void stop() = 0;
};

}  // namespace kobre::platform
