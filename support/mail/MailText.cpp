#include "support/mail/MailText.h"

#include <cstdint>

namespace kobre::support {

namespace {

// Code page 932's code points for characters JIS X 0208 has under other ones.
struct Pair {
  char32_t from, to;
};
constexpr Pair kJisForms[] = {
    {0xFF5E, 0x301C},  // FULLWIDTH TILDE -> WAVE DASH
    {0x2225, 0x2016},  // PARALLEL TO -> DOUBLE VERTICAL LINE
    {0xFF0D, 0x2212},  // FULLWIDTH HYPHEN-MINUS -> MINUS SIGN
    {0xFFE0, 0x00A2},  // FULLWIDTH CENT SIGN -> CENT SIGN
    {0xFFE1, 0x00A3},  // FULLWIDTH POUND SIGN -> POUND SIGN
    {0xFFE2, 0x00AC},  // FULLWIDTH NOT SIGN -> NOT SIGN
};

// U+FF61..U+FF9F, half-width punctuation and katakana, to their full-width forms.
constexpr char16_t kFullWidth[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C,
};
static_assert(sizeof kFullWidth / sizeof kFullWidth[0] == 0xFF9F - 0xFF61 + 1);

constexpr char32_t kHalfVoiced = 0xFF9E;      // ﾞ
constexpr char32_t kHalfSemiVoiced = 0xFF9F;  // ﾟ

// The kana with a voiced form one code point on (カ to ト, ハ to ホ), and ウ to ヴ.
char32_t voiced(char32_t kana) {
  constexpr char16_t kBases[] = {0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7,
                                 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6,
                                 0x30C8, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB};
  if (kana == 0x30A6) return 0x30F4;
  for (char16_t base : kBases)
    if (kana == base) return kana + 1;
  return 0;
}

// ハ to ホ have a semi-voiced form two code points on.
char32_t semiVoiced(char32_t kana) {
  return kana >= 0x30CF && kana <= 0x30DB && (kana - 0x30CF) % 3 == 0 ? kana + 2 : 0;
}

// One UTF-8 sequence at text[i]: its code point and length, or length 0 when it is broken.
char32_t decode(std::string_view text, size_t i, size_t& length) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(text[i + k]); };
  const uint8_t lead = b(0);
  length = 0;
  size_t n = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  length = n;
  return cp;
}

void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string toJisRepertoire(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    size_t length = 0;
    char32_t cp = decode(utf8, i, length);
    if (length == 0) {
      out += utf8[i++];  // broken UTF-8 is the converter's to refuse
      continue;
    }
    i += length;
    for (const Pair& p : kJisForms)
      if (cp == p.from) cp = p.to;
    if (cp >= 0xFF61 && cp <= 0xFF9F) {
      cp = kFullWidth[cp - 0xFF61];
      // A half-width kana and the mark typed after it are one character in full width.
      size_t markLength = 0;
      const char32_t mark = i < utf8.size() ? decode(utf8, i, markLength) : 0;
      const char32_t joined = mark == kHalfVoiced       ? voiced(cp)
                              : mark == kHalfSemiVoiced ? semiVoiced(cp)
                                                        : 0;
      if (joined != 0) {
        cp = joined;
        i += markLength;
      }
    }
    encode(cp, out);
  }
  return out;
}

}  // namespace kobre::support
