#pragma once

#include <string>

namespace kobre::platform {

// How a second desktop copy asks the running one to bring its window to the
// front: a unix socket beside the lock file, on which a connection from the
// same user is the request. Nothing is sent; a failure on either side
// changes nothing else.
std::string raiseSocketPath(const std::string& lockPath);

// The second copy: connects once and closes. False when nobody listens.
bool askToRaise(const std::string& socketPath);

// The running copy's end of the socket.
class RaiseListener {
 public:
  RaiseListener() = default;
  ~RaiseListener();  // closes and removes the socket
  RaiseListener(const RaiseListener&) = delete;
  RaiseListener& operator=(const RaiseListener&) = delete;

  // Listens at path (mode 0600). A socket of this user left there by a copy
  // that ended without cleaning up is replaced: whoever calls this holds the
  // lock. False, with error(), when the socket cannot be made.
  bool listen(const std::string& path);
  // Readable when a request waits (for an event loop's watch); -1 when not
  // listening.
  int fd() const { return fd_; }
  // Accepts what waits; true when a connection of this user was among it.
  bool takeRequests();
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string path_;
  std::string error_;
};

}  // namespace kobre::platform
