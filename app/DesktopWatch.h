// What reaches the running desktop program from outside its window: a quit
// signal (SIGINT, SIGTERM, SIGHUP) and a second copy's request to bring the
// window to the front. Both are file descriptors the event loop watches, so
// the work runs on the user-interface thread, nested in whatever waits.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "platform/posix/RaiseChannel.h"

class QSocketNotifier;
class QWidget;

namespace kobre::platform {
class QuitSignals;
}

namespace kobre::app {

// Brings a window to the front: restored when minimised, raised and asked
// to become the active window.
void raiseWindow(QWidget& window);

class DesktopWatch : public QObject {
 public:
  explicit DesktopWatch(QObject* parent = nullptr);
  ~DesktopWatch() override;

  // Calls onQuit once for the first signal the installed object received
  // (also one that came before this call).
  void watchQuitSignals(platform::QuitSignals& quitSignals, std::function<void()> onQuit);
  // Listens at socketPath; onRaise runs for each request. False, with
  // raiseError(), when the socket cannot be made (nothing else changes).
  bool listenForRaise(const std::string& socketPath, std::function<void()> onRaise);
  const std::string& raiseError() const { return raise_.error(); }

 private:
  platform::RaiseListener raise_;
  QSocketNotifier* quitNotifier_ = nullptr;
  QSocketNotifier* raiseNotifier_ = nullptr;
};

}  // namespace kobre::app
