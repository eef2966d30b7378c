// Where message text goes for readers and learners beside the screen: the
// clipboard (screen readers and dictionary tools watch it) and a WebSocket
// on the loopback address, one text frame per message to every client. The
// desktop does both; a headless run writes the text to a file.
#pragma once

#include <string_view>

namespace kobre::platform {

class TextOut {
 public:
  virtual ~TextOut() = default;

  // Serves the socket on 127.0.0.1:port, or stops serving for port 0. False
  // when it cannot (the reason is in the log); messages then go nowhere.
  virtual bool serve(int port) = 0;
  // One message's text (UTF-8, line breaks as LF) to the clipboard and/or
  // every connected client.
  virtual void publish(std::string_view utf8, bool toClipboard, bool toSocket) = 0;
};

}  // namespace kobre::platform
