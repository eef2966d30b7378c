/*
 * Publishes UTF-8 message text to the clipboard and to WebSocket clients on the loopback address.
 * serve() starts or replaces the server, whose new connections go through takeClients() into
 * clients_, and each client leaves that list when it disconnects. publish() sends one text frame
 * to every listed client. stopServing() closes clients and server and runs from serve() and the
 * destructor; a build without WebSockets only logs once that nothing is served.
 */
#include "platform/qt/QtTextOut.h"

#include "platform/qt/QtPlayerAids.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <string>

#ifdef KOBRE_HAVE_WEBSOCKETS
#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>
#endif

namespace kobre::platform::qt {

QtTextOut::QtTextOut(Log* log, QObject* parent) : QObject(parent), log_(log) {}

QtTextOut::~QtTextOut() {
  stopServing();
}

void QtTextOut::stopServing() {
#ifdef KOBRE_HAVE_WEBSOCKETS
  for (QWebSocket* client : clients_) {
    // Detached first, so closing it cannot run the disconnected handler, which would erase from
    // clients_ during this loop.
    client->disconnect(this);
    client->close();
    client->deleteLater();
  }
  clients_.clear();
  if (server_) server_->close();
  server_.reset();
#endif
  port_ = 0;
}

bool QtTextOut::serve(int port) {
  // Asking again for the port already served keeps the server and its clients.
  if (port == port_) return true;
  stopServing();
  // Zero or a negative port only stops serving and counts as success.
  if (port <= 0) return true;
#ifdef KOBRE_HAVE_WEBSOCKETS
  if (port > 65535) {
    if (log_)
      log_->write("WebSocket: port " + std::to_string(port) + " is no port; nothing served");
    return false;
  }
  server_ =
      std::make_unique<QWebSocketServer>(QStringLiteral("KOBRE"), QWebSocketServer::NonSecureMode);
  // The loopback address only: the text never leaves the machine.
  if (!server_->listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
    if (log_)
      log_->write("WebSocket: cannot listen on 127.0.0.1:" + std::to_string(port) + " (" +
                  server_->errorString().toStdString() + "); message text is not served");
    server_.reset();
    return false;
  }
  connect(server_.get(), &QWebSocketServer::newConnection, this, [this] { takeClients(); });
  // Set only after listen succeeds, so after a failure port_ stays 0 and the same port is tried
  // again.
  port_ = port;
  if (log_) log_->write("WebSocket: serving message text on 127.0.0.1:" + std::to_string(port));
  return true;
#else
  if (!reported_ && log_)
    log_->write(
        "WebSocket: this build has no Qt WebSockets (qt6-websockets-dev); message text is "
        "not served");
  reported_ = true;
  return false;
#endif
}

void QtTextOut::takeClients() {
#ifdef KOBRE_HAVE_WEBSOCKETS
  // One signal may stand for several waiting connections, so all are taken.
  while (server_ && server_->hasPendingConnections()) {
    QWebSocket* client = server_->nextPendingConnection();
    if (client == nullptr) break;
    clients_.push_back(client);
    connect(client, &QWebSocket::disconnected, this, [this, client] {
      clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
      client->deleteLater();
    });
  }
#endif
}

void QtTextOut::publish(std::string_view utf8, bool toClipboard, bool toSocket) {
  // Converted once and shared by the clipboard and every client.
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  if (toClipboard) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  }
#ifdef KOBRE_HAVE_WEBSOCKETS
  if (toSocket)
    for (QWebSocket* client : clients_) client->sendTextMessage(text);
#else
  (void)toSocket;
#endif
}

std::unique_ptr<TextOut> makeQtTextOut(Log* log) {
  return std::make_unique<QtTextOut>(log);
}

}  // namespace kobre::platform::qt
