#pragma once

#include <csignal>

namespace kobre::platform {

// SIGINT, SIGTERM and SIGHUP (Ctrl+C, kill, the desktop's logout) as a quit
// the player confirmed: the handler only notes the signal and writes one byte
// to a pipe; the program reads it in its own loop, sets `closing` and shuts
// down as after the quit question. A second signal ends the process at once
// (the shutdown may be what hangs). One object per process.
class QuitSignals {
 public:
  QuitSignals() = default;
  ~QuitSignals();  // the previous handlers come back
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // Makes the pipe and installs the handlers; false (nothing installed) when
  // the pipe cannot be made or another object is installed.
  bool install();
  // The read end: readable once a signal came (for an event loop's watch).
  int fd() const { return readFd_; }
  // Empties the pipe; the first signal number received, 0 when none yet.
  int take();
  // The first signal number received, 0 when none; safe to ask at any time.
  static int received();
  // Ends the process by that signal with its default action, so that the
  // parent sees the same status as before the handler existed.
  [[noreturn]] static void endBy(int signal);

 private:
  bool installed_ = false;
  int readFd_ = -1;
  int writeFd_ = -1;
  struct sigaction previous_[3] = {};
};

}  // namespace kobre::platform
