/*
 * Sends one HTTP/1.0 request over a plain IPv4 socket and passes the reply's body to a callback as
 * it arrives. request() splits the URL into host, port and path, connects with a bounded wait, and
 * writes the head and the encoded body. receive() then reads until the peer closes, keeping the
 * header lines for statusCode() while ReplyReader separates them from the body. The socket is
 * opened and closed within each request, so every get() or post() stands alone under the timeouts
 * and limits set beforehand.
 */
#include "support/upfetch/WebClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace kobre::upfetch {
namespace {

constexpr std::string_view kPrefix = "http://";

using Clock = std::chrono::steady_clock;

// A deadline already past gives 0, and one at time_point::max() is capped at one day, so the value
// always fits poll's int.
int msUntil(Clock::time_point when, Clock::time_point now) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 24 * 3600 * 1000));
}

// True only when an event arrived; a timeout and a poll error both give false, and an interrupted
// poll starts over with the full timeout.
bool waitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

WebClient::WebClient(std::string_view userAgent)
    : userAgent_(userAgent.substr(0, std::min(userAgent.size(), kMaxText))) {}

WebClient::~WebClient() {
  closeSocket();
}

int WebClient::get(std::string_view url, const std::vector<std::string>& extraHeaders) {
  return request("GET", url, extraHeaders, {});
}

int WebClient::post(std::string_view url, std::string_view formBody) {
  return request("POST", url, {}, formBody);
}

unsigned WebClient::statusCode() const {
  return statusCodeOf(headerLines_);
}

int WebClient::splitUrl(std::string_view url) {
  host_.clear();
  path_.clear();
  port_ = 80;
  if (url.size() > kMaxText) return kUrlTooLong;
  size_t i = 0;
  if (url.substr(0, kPrefix.size()) == kPrefix) i = kPrefix.size();
  // The host, copying double-byte characters whole so that a trail byte is
  // never taken for ":" or "/".
  while (i < url.size() && url[i] != ':' && url[i] != '/') {
    if (isCp932Lead(static_cast<uint8_t>(url[i])) && i + 1 < url.size()) {
      host_ += url.substr(i, 2);
      i += 2;
    } else {
      host_ += url[i++];
    }
  }
  if (i < url.size() && url[i] == ':') {
    ++i;
    // Non-digits after ":" are skipped, and once the value passes 0xFFFF no more digits are added,
    // so it cannot wrap; an empty or zero port falls back to 80.
    unsigned long port = 0;
    while (i < url.size() && url[i] != '/') {
      if (url[i] >= '0' && url[i] <= '9' && port <= 0xFFFF)
        port = port * 10 + static_cast<unsigned long>(url[i] - '0');
      ++i;
    }
    // A port beyond 16 bits names no server: it fails at connect (port 0).
    port_ = port == 0 ? 80 : port > 0xFFFF ? 0 : static_cast<uint16_t>(port);
  }
  path_ = i < url.size() ? std::string(url.substr(i)) : std::string("/");
  if (host_.empty()) return kNoHost;
  return kOk;
}

// Only control bytes and double-byte characters are escaped, and spaces become "+"; "&", "=" and
// "%" pass unchanged, so a form such as "mc=..&sc=.." keeps its separators. For example, "a b\n"
// becomes "a+b%0A".
std::string WebClient::encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escape[4];
  auto put = [&](uint8_t b) {
    std::snprintf(escape, sizeof escape, "%%%02X", b);
    out += escape;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (isCp932Lead(b) && i + 1 < text.size()) {
      put(b);
      put(static_cast<uint8_t>(text[++i]));
    } else if (b == ' ') {
      out += '+';
    } else if (b < 0x20 || b == 0x7F) {
      // A line break in a path or body would end the request line early and
      // let the rest pass for header lines.
      put(b);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

int WebClient::connectTo(int timeoutMs) {
  if (port_ == 0) return kConnectFailed;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  // A dotted address is used as is; any other name takes the first IPv4 result of getaddrinfo.
  if (::inet_pton(AF_INET, host_.c_str(), &address.sin_addr) != 1) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host_.c_str(), nullptr, &hints, &found) != 0 || !found) return kConnectFailed;
    address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
  }
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket_ < 0) return kConnectFailed;
  // Connect without blocking so that an unreachable host gives up after the
  // connect limit instead of the system's minutes.
  int r = ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (r != 0 && errno != EINPROGRESS) {
    closeSocket();
    return kConnectFailed;
  }
  if (r != 0) {
    int error = 0;
    socklen_t length = sizeof error;
    if (!waitFor(socket_, POLLOUT, timeoutMs) ||
        ::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      closeSocket();
      return kConnectFailed;
    }
  }
  // Reads block again from here on; receive() bounds them with poll. Sends are bounded by the
  // receive limit: 1500 ms gives a timeval of 1 s and 500000 µs.
  const int flags = ::fcntl(socket_, F_GETFL);
  ::fcntl(socket_, F_SETFL, flags & ~O_NONBLOCK);
  timeval limit{receiveTimeoutMs_ / 1000, (receiveTimeoutMs_ % 1000) * 1000};
  ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return kOk;
}

bool WebClient::sendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a peer that has closed into an error return rather than a SIGPIPE that
    // would end the process.
    const ssize_t n = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void WebClient::closeSocket() {
  if (socket_ >= 0) {
    ::shutdown(socket_, SHUT_RDWR);
    ::close(socket_);
    socket_ = -1;
  }
}

int WebClient::request(std::string_view method, std::string_view url,
                       const std::vector<std::string>& extraHeaders, std::string_view body) {
  headerLines_.clear();
  if (int r = splitUrl(url); r != kOk) return r;
  // Taken before connecting, so the total limit also covers the connect, whose own wait is cut to
  // that total.
  const auto start = Clock::now();
  const int connectMs =
      limits_.totalMs > 0 ? std::min(connectTimeoutMs_, limits_.totalMs) : connectTimeoutMs_;
  if (int r = connectTo(connectMs); r != kOk) return r;

  const bool isPost = method == "POST";
  const std::string encodedBody = isPost ? encode(body) : std::string();
  std::string head;
  head.append(method).append(" ").append(encode(path_)).append(" HTTP/1.0\r\n");
  head.append("Host: ").append(host_).append(":").append(std::to_string(port_)).append("\r\n");
  head.append("User-Agent: ").append(userAgent_).append("\r\n");
  // Extra header lines go only with GET; a POST carries just the form type and the encoded body's
  // length.
  if (!isPost) {
    for (const std::string& line : extraHeaders) head.append(line).append("\r\n");
  } else {
    head.append("Content-Type: application/x-www-form-urlencoded\r\n");
    head.append("Content-Length: ").append(std::to_string(encodedBody.size())).append("\r\n");
  }
  head.append("\r\n");
  if (!sendAll(head) || !sendAll(encodedBody)) {
    closeSocket();
    return kSendFailed;
  }

  const int result = receive(start);
  closeSocket();
  return result;
}

// Reads the reply until the peer closes, a limit runs out or the callback
// stops it. Each wait lasts until the first of: the receive limit since the
// last bytes, the end of the request's time, of the header's, of the window.
int WebClient::receive(Clock::time_point start) {
  const auto never = Clock::time_point::max();
  const auto ms = [](int n) { return std::chrono::milliseconds(n); };
  const auto totalEnd = limits_.totalMs > 0 ? start + ms(limits_.totalMs) : never;
  const auto headerEnd = limits_.headerMs > 0 ? start + ms(limits_.headerMs) : never;
  auto silenceEnd = Clock::now() + ms(receiveTimeoutMs_);
  auto windowEnd = limits_.windowMs > 0 ? Clock::now() + ms(limits_.windowMs) : never;
  long long windowBytes = 0;
  ReplyReader reader;
  char piece[kPieceSize];
  for (;;) {
    const auto now = Clock::now();
    if (now >= windowEnd) {
      // Header and body bytes count alike. With a 60000 ms window and 61440 bytes required, a
      // transfer that brings less in any window fails.
      if (windowBytes < limits_.windowBytes) return kReceiveFailed;  // too slow
      windowEnd = now + ms(limits_.windowMs);
      windowBytes = 0;
    }
    const auto headerOrNever = reader.inHeader() ? headerEnd : never;
    const auto waitEnd = std::min({silenceEnd, totalEnd, headerOrNever, windowEnd});
    if (now >= silenceEnd || now >= totalEnd || now >= headerOrNever) return kReceiveFailed;
    // msUntil drops fractions of a millisecond, so the extra millisecond makes the wait reach past
    // the deadline instead of waking just before it. A wait with no data loops back to the
    // deadline checks.
    if (!waitFor(socket_, POLLIN, msUntil(waitEnd, now) + 1)) continue;
    const ssize_t n = ::recv(socket_, piece, sizeof piece, 0);
    // HTTP/1.0 makes the server close after its reply, so a zero-byte read is the normal end.
    if (n == 0) return kOk;
    if (n < 0) {
      if (errno == EINTR) continue;
      return kReceiveFailed;
    }
    silenceEnd = Clock::now() + ms(receiveTimeoutMs_);
    const auto count = static_cast<size_t>(n);
    windowBytes += n;
    const bool wasHeader = reader.inHeader();
    // feed returns where the body starts in this piece (count when the whole piece was header), so
    // only body bytes reach the callback.
    const size_t bodyAt = reader.feed(piece, count);
    if (wasHeader) headerLines_ = reader.lines();
    if (!reader.inHeader() && bodyAt < count && callback_) {
      if (callback_(piece + bodyAt, static_cast<int>(count - bodyAt), user_) == -1)
        return kStoppedByCallback;
    }
  }
}

}  // namespace kobre::upfetch
