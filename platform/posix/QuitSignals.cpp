/*
 * Turns SIGINT, SIGTERM and SIGHUP into a byte on a non-blocking pipe that the program's own loop
 * watches, and lets a second signal end the process at once. install() claims the single
 * process-wide slot, makes the pipe, publishes its write end to the handler and only then installs
 * the handlers, keeping the previous ones. The handler shares only lock-free atomics with the
 * rest. The destructor restores the old handlers before closing the pipe and releasing the slot.
 */
#include "platform/posix/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace kobre::platform {
namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// The handler's whole state: what it may touch is lock-free and set before
// the handler is installed.
std::atomic<int> gCount{0};
std::atomic<int> gFirst{0};
std::atomic<int> gWriteFd{-1};
std::atomic<bool> gInstalled{false};

void onSignal(int signal) {
  // fetch_add returns the earlier count, so the first signal sees 0 and goes on, while any later
  // one sees 1 or more and leaves through endBy, which never returns.
  if (gCount.fetch_add(1) > 0) QuitSignals::endBy(signal);
  // write can change errno, so the interrupted code gets its own value back.
  const int saved = errno;
  gFirst.store(signal);
  const int fd = gWriteFd.load();
  if (fd >= 0) {
    const char byte = 1;
    (void)!::write(fd, &byte, 1);  // a full pipe already says enough
  }
  errno = saved;
}

}  // namespace

QuitSignals::~QuitSignals() {
  if (!installed_) return;
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
  // Withdrawn before the pipe closes, so a handler that still reads it finds no descriptor to
  // write to.
  gWriteFd.store(-1);
  ::close(readFd_);
  ::close(writeFd_);
  gInstalled.store(false);
}

bool QuitSignals::install() {
  // The exchange claims the slot atomically, so a second object fails here; a pipe failure gives
  // the slot back.
  if (installed_ || gInstalled.exchange(true)) return false;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    gInstalled.store(false);
    return false;
  }
  readFd_ = fds[0];
  writeFd_ = fds[1];
  // Reset before sigaction, so no handler can see the old values.
  gCount.store(0);
  gFirst.store(0);
  gWriteFd.store(writeFd_);
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // System calls the signal interrupts in the main program resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &previous_[i]);
  installed_ = true;
  return true;
}

int QuitSignals::take() {
  char buffer[64];
  // Read until the pipe is empty so the read end stops reporting readable; on the non-blocking
  // pipe the loop ends at EAGAIN instead of waiting.
  while (readFd_ >= 0 && ::read(readFd_, buffer, sizeof buffer) > 0) {
  }
  return gFirst.load();
}

int QuitSignals::received() {
  return gFirst.load();
}

void QuitSignals::endBy(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  // The handler runs with its own signal blocked, so it is unblocked here; otherwise raise would
  // only leave it pending.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached: the default action of these signals ends the process
}

}  // namespace kobre::platform
