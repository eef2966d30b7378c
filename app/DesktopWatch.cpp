/*
 * Turns quit signals and raise requests into callbacks on the Qt event loop. Each source's file
 * descriptor gets a QSocketNotifier parented to this object, and its activated handler drains the
 * source and then calls the stored function. After the first signal it takes, the quit notifier
 * disables itself, while raise requests call back every time.
 */
#include "app/DesktopWatch.h"

#include <QSocketNotifier>
#include <QWidget>

#include "platform/posix/QuitSignals.h"

namespace kobre::app {

void raiseWindow(QWidget& window) {
  if (window.isMinimized()) window.showNormal();
  window.raise();
  window.activateWindow();
}

DesktopWatch::DesktopWatch(QObject* parent) : QObject(parent) {}

DesktopWatch::~DesktopWatch() {
  // The notifiers go before the descriptors they watch.
  delete quitNotifier_;
  delete raiseNotifier_;
}

void DesktopWatch::watchQuitSignals(platform::QuitSignals& quitSignals,
                                    std::function<void()> onQuit) {
  // With a negative descriptor nothing is watched and onQuit is never called.
  if (quitSignals.fd() < 0) return;
  quitNotifier_ = new QSocketNotifier(quitSignals.fd(), QSocketNotifier::Read, this);
  connect(quitNotifier_, &QSocketNotifier::activated, this,
          [this, &quitSignals, onQuit = std::move(onQuit)] {
            // A wakeup that takes no signal leaves the notifier armed.
            if (quitSignals.take() == 0) return;
            // Once: a second signal ends the process in the handler itself.
            quitNotifier_->setEnabled(false);
            onQuit();
          });
}

bool DesktopWatch::listenForRaise(const std::string& socketPath, std::function<void()> onRaise) {
  // On failure no notifier is made and onRaise is dropped.
  if (!raise_.listen(socketPath)) return false;
  raiseNotifier_ = new QSocketNotifier(raise_.fd(), QSocketNotifier::Read, this);
  connect(raiseNotifier_, &QSocketNotifier::activated, this, [this, onRaise = std::move(onRaise)] {
    if (raise_.takeRequests()) onRaise();
  });
  return true;
}

}  // namespace kobre::app
