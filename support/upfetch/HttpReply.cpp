#include "support/upfetch/HttpReply.h"

#include <algorithm>

namespace kobre::upfetch {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool asciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The value of the first header line named `name` (with its colon), blanks
// before it dropped; false when there is none.
bool headerValue(const std::vector<std::string>& lines, std::string_view name,
                 std::string_view& value) {
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.size() < name.size() || !asciiEqualNoCase(line.substr(0, name.size()), name)) continue;
    line.remove_prefix(name.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    value = line;
    return true;
  }
  return false;
}

// Splits at runs of tabs; empty pieces are skipped.
std::vector<std::string_view> splitTabs(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == '\t') ++i;
    if (i == text.size()) break;
    const size_t end = std::min(text.find('\t', i), text.size());
    tokens.push_back(text.substr(i, end - i));
    i = end;
  }
  return tokens;
}

// A value with a line break would break the record it is saved in.
bool isOneLine(std::string_view value) {
  return value.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

size_t ReplyReader::feed(const char* piece, size_t count) {
  size_t i = 0;
  while (inHeader_ && i < count) {
    const char c = piece[i++];
    if (c != '\n') {
      // Longer lines are cut to the line buffer.
      if (line_.size() < kLineBuffer - 1) line_ += c;
      continue;
    }
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (line_.empty()) {
      inHeader_ = false;
    } else {
      if (lines_.size() < kMaxHeaderLines) lines_.push_back(line_);
      line_.clear();
    }
  }
  return i;
}

unsigned statusCodeOf(const std::vector<std::string>& lines) {
  if (lines.empty()) return 0;
  const std::string& line = lines.front();
  size_t i = line.find(' ');
  if (i == std::string::npos) return 0;
  while (i < line.size() && line[i] == ' ') ++i;
  unsigned value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    if (value > 100000) return 0;  // no status has that many digits
    value = value * 10 + static_cast<unsigned>(line[i] - '0');
  }
  return value;
}

long long contentLength(const std::vector<std::string>& lines) {
  std::string_view value;
  if (!headerValue(lines, "content-length:", value)) return -1;
  long long length = 0;
  size_t digits = 0;
  for (; digits < value.size() && value[digits] >= '0' && value[digits] <= '9' && digits < 18;
       ++digits)
    length = length * 10 + (value[digits] - '0');
  return digits ? length : -1;
}

bool isChunked(const std::vector<std::string>& lines) {
  std::string_view value;
  if (!headerValue(lines, "transfer-encoding:", value)) return false;
  // Chunked framing is what servers send; the client does not undo it.
  std::string folded;
  for (char c : value) folded += lower(c);
  return folded.find("chunked") != std::string::npos;
}

bool isPlainFileName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<uint8_t>(name[i]);
    if (b < 0x20 || b == 0x7F || b == '/') return false;
    // A backslash is a separator on the maker's side; inside a double-byte
    // character it is only a trail byte.
    if (isCp932Lead(b) && i + 1 < name.size()) {
      if (name[i + 1] == '/') return false;
      ++i;
      continue;
    }
    if (b == '\\') return false;
  }
  return true;
}

bool parseInfoReply(std::string_view body, InfoReply& reply) {
  while (!body.empty() && (body.back() == '\r' || body.back() == '\n')) body.remove_suffix(1);
  const std::vector<std::string_view> tokens = splitTabs(body);
  if (tokens.size() < 5 || tokens[0] != "succeeded" || !isPlainFileName(tokens[4]) ||
      !std::all_of(tokens.begin() + 1, tokens.begin() + 5, isOneLine))
    return false;
  reply.maker = tokens[1];
  reply.software = tokens[2];
  reply.version = tokens[3];
  reply.file = tokens[4];
  return true;
}

}  // namespace kobre::upfetch
