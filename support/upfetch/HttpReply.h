// Reading the updater's HTTP replies: the status line and header lines split from the body as
// the pieces arrive, the few header values the engine checks, and the information server's
// answer with its file-name check. Plain code over bytes, so tests and the fuzzer feed it memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kobre::upfetch {

// True for a lead byte of a CP932 double-byte character (0x81-0x9F,
// 0xE0-0xFC): the real code-page range, so a half-width katakana byte is
// never taken to swallow the delimiter after it.
constexpr bool isCp932Lead(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

class ReplyReader {
 public:
  static constexpr size_t kLineBuffer = 1024;  // one header line and its zero
  // Header lines kept per reply; a server that sends more cannot make the
  // reader hold an unbounded list (only a few lines are read anyway).
  static constexpr size_t kMaxHeaderLines = 256;

  // Takes one received piece; returns where its body bytes begin (count when
  // the whole piece belonged to the header).
  size_t feed(const char* piece, size_t count);
  bool inHeader() const { return inHeader_; }
  // The status line and header lines, without line ends; longer lines are
  // cut to the line buffer.
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  bool inHeader_ = true;
  std::string line_;
  std::vector<std::string> lines_;
};

// The second blank-separated word of the status line as a decimal number; 0
// when there is no status line or the word is not a number.
unsigned statusCodeOf(const std::vector<std::string>& lines);
// The Content-Length the server announced, or -1.
long long contentLength(const std::vector<std::string>& lines);
// True when a Transfer-Encoding header names chunked framing, which the
// client does not undo.
bool isChunked(const std::vector<std::string>& lines);

// True when an UpdateFile names a plain file: not empty, no path separator,
// no "..", no leading dot, no control byte. Anything else could make the
// updater write or run a file outside its folder.
bool isPlainFileName(std::string_view name);

// The information server's answer: "succeeded" and four tab-separated fields
// (runs of tabs count as one); a line end after the last field is not part of
// it. False when the answer is not that or the file name is not plain.
struct InfoReply {
  std::string maker, software, version, file;
};
bool parseInfoReply(std::string_view body, InfoReply& reply);

}  // namespace kobre::upfetch
