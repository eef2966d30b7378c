// The updater's reading of HTTP replies: any bytes as a reply, fed in the
// client's 511-byte pieces (the first byte chooses a smaller piece size, so
// lines split across pieces are tried too), then what the engine reads of it:
// status, Content-Length, chunked framing and the information answer with its
// file-name check.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/upfetch/HttpReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kobre::upfetch;
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 511;
  const auto* bytes = reinterpret_cast<const char*>(data + 1);
  const size_t count = size - 1;

  ReplyReader reader;
  std::string_view body;
  for (size_t at = 0; at < count; at += piece) {
    const size_t n = count - at < piece ? count - at : piece;
    const bool header = reader.inHeader();
    const size_t bodyAt = reader.feed(bytes + at, n);
    if (bodyAt > n) __builtin_trap();
    if (header && !reader.inHeader())
      body = std::string_view(bytes + at + bodyAt, count - at - bodyAt);
  }
  if (reader.lines().size() > ReplyReader::kMaxHeaderLines) __builtin_trap();
  for (const auto& line : reader.lines())
    if (line.empty() || line.size() >= ReplyReader::kLineBuffer) __builtin_trap();

  (void)statusCodeOf(reader.lines());
  if (contentLength(reader.lines()) < -1) __builtin_trap();
  (void)isChunked(reader.lines());
  InfoReply info;
  if (parseInfoReply(body.substr(0, 1023), info)) {
    if (!isPlainFileName(info.file) || info.maker.empty() || info.version.empty()) __builtin_trap();
  }
  return 0;
}
