// Text as ISO-2022-JP can carry it. Text read from Shift-JIS through code page 932 holds
// Microsoft's code points for a few JIS X 0208 characters (U+FF5E for the wave dash and the
// like), which a strict ISO-2022-JP converter refuses, and half-width katakana, which the set
// has no room for at all.
#pragma once

#include <string>
#include <string_view>

namespace kobre::support {

// UTF-8 in, UTF-8 out: the code-page-932 forms of JIS X 0208 characters become the JIS ones
// (U+FF5E to U+301C, U+2225 to U+2016, U+FF0D to U+2212, U+FFE0 to U+00A2, U+FFE1 to U+00A3,
// U+FFE2 to U+00AC), and half-width katakana become full-width, a following voiced or
// semi-voiced mark joined to its kana as mail programs do (ｶﾞ to ガ). Everything else, broken
// UTF-8 included, passes unchanged.
std::string toJisRepertoire(std::string_view utf8);

}  // namespace kobre::support
