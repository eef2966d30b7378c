/*
 * A second copy finds the running one through a unix socket named after the lock file. Connecting
 * and closing is the whole request, so askToRaise reports only whether a listener exists.
 * RaiseListener binds the socket beside the lock file, limits it to mode 0600 and stays
 * non-blocking. takeRequests drains every waiting connection and counts only those whose peer
 * credentials show the same effective user. The destructor closes the socket and removes its file.
 */
#include "platform/posix/RaiseChannel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kobre::platform {
namespace {

bool makeAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // sun_path must hold the path plus its terminating NUL, so a path that fills sun_path completely
  // is refused, as is an empty one.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

std::string raiseSocketPath(const std::string& lockPath) {
  // For example "game.lock" gives "game.lock.raise".
  return lockPath + ".raise";
}

bool askToRaise(const std::string& socketPath) {
  sockaddr_un address;
  if (!makeAddress(socketPath, address)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A local connect does not wait for the other side's accept.
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

RaiseListener::~RaiseListener() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(path_.c_str());
}

bool RaiseListener::listen(const std::string& path) {
  error_.clear();
  sockaddr_un address;
  if (!makeAddress(path, address)) {
    error_ = path + ": name too long for a socket";
    return false;
  }
  // Only a socket of this user is taken away; anything else stays and the
  // bind below fails.
  struct stat st;
  // lstat does not follow a symlink, so a link at the path is neither followed nor removed.
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid())
    ::unlink(path.c_str());
  // Non-blocking, so accept4 in takeRequests returns at once when no connection waits.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error_ = path + ": " + std::strerror(errno);
    return false;
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error_ = path + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  // bind has just created the file, so it is removed again when chmod or listen fails; up to 4
  // connections may queue.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
    error_ = path + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

bool RaiseListener::takeRequests() {
  bool asked = false;
  for (;;) {
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // EAGAIN on the empty queue ends the loop, and so does any other error.
    if (client < 0) break;
    ucred peer = {};
    socklen_t size = sizeof peer;
    // Connections from other users are accepted and closed but do not count as a request.
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid())
      asked = true;
    ::close(client);
  }
  return asked;
}

}  // namespace kobre::platform
