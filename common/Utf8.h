// Small helpers for UTF-8 text shown in boxes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kobre {

// Cuts to at most max bytes without splitting a UTF-8 sequence.
inline std::string cutUtf8(std::string text, size_t max) {
  if (text.size() <= max) return text;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// Whether bytes are a whole, well-formed UTF-8 text (overlong forms,
// surrogates and code points past U+10FFFF refused).
inline bool isValidUtf8(std::span<const uint8_t> bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t b = bytes[i];
    size_t more = 0;
    uint32_t cp = 0, min = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      more = 1;
      cp = b & 0x1Fu;
      min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2;
      cp = b & 0x0Fu;
      min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      more = 3;
      cp = b & 0x07u;
      min = 0x10000;
    } else {
      return false;
    }
    if (i + more >= bytes.size()) return false;
    for (size_t k = 1; k <= more; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (bytes[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

// Whether bytes are well-formed Shift-JIS (CP932) text: single bytes below
// 0x80 or half-width katakana 0xA1-0xDF, and lead bytes 0x81-0x9F or
// 0xE0-0xFC each followed by a trail byte 0x40-0x7E or 0x80-0xFC.
inline bool isValidCp932(std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t b = bytes[i];
    if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) continue;
    if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))) return false;
    if (++i >= bytes.size()) return false;
    const uint8_t t = bytes[i];
    if (!((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC))) return false;
  }
  return true;
}

// A script written in UTF-8 instead of Shift-JIS: it starts with a byte
// order mark, or it is valid UTF-8 with bytes of 0x80 and above that is not
// valid CP932 text.
inline bool looksLikeUtf8Script(std::span<const uint8_t> bytes) {
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return true;
  bool high = false;
  for (uint8_t b : bytes) high = high || b >= 0x80;
  return high && isValidUtf8(bytes) && !isValidCp932(bytes);
}

}  // namespace kobre
