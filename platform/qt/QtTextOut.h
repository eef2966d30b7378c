#pragma once

// Message text for readers and learners on the desktop: the clipboard as
// plain text, and a WebSocket server on 127.0.0.1 that sends each message as
// one text frame to every client connected (Qt WebSockets). A build without
// Qt WebSockets says so once in the log and serves nothing.

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "platform/Log.h"
#include "platform/TextOut.h"

class QWebSocket;
class QWebSocketServer;

namespace kobre::platform::qt {

class QtTextOut : public QObject, public TextOut {
 public:
  explicit QtTextOut(Log* log, QObject* parent = nullptr);
  ~QtTextOut() override;

  bool serve(int port) override;
  void publish(std::string_view utf8, bool toClipboard, bool toSocket) override;

  // The port served (0: none) and the clients connected now.
  int port() const { return port_; }
  int clientCount() const { return static_cast<int>(clients_.size()); }

 private:
  void stopServing();
  void takeClients();

  Log* log_;
  int port_ = 0;
  std::unique_ptr<QWebSocketServer> server_;
  std::vector<QWebSocket*> clients_;  // owned by the server's parent tree until they leave
  bool reported_ = false;
};

}  // namespace kobre::platform::qt
