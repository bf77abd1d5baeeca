/*
 * Trims by narrowing a view from each end, one white space character at a time. Nothing is copied:
 * the result points into the caller's bytes and is valid no longer than they are.
 */
#include "base/unicode_space.h"

#include <cstdint>

namespace vorl {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the white space character starting at s[i], or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return is_white_space(c) ? 1 : 0;
  if (c == 0xC2 && i + 1 < s.size()) return (b(i + 1) == 0x85 || b(i + 1) == 0xA0) ? 2 : 0;
  // The three-byte white space characters start with E1 (U+1680), E2 (U+2000 to U+205F) or E3
  // (U+3000), so other leads need no decoding.
  if ((c == 0xE1 || c == 0xE2 || c == 0xE3) && i + 2 < s.size()) {
    unsigned char c1 = b(i + 1), c2 = b(i + 2);
    if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80) return 0;
    char32_t cp = (char32_t(c & 0x0F) << 12) | (char32_t(c1 & 0x3F) << 6) | (c2 & 0x3F);
    return is_white_space(cp) ? 3 : 0;
  }
  return 0;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view s) {
  for (;;) {
    if (s.empty()) return s;
    std::size_t n = space_at(s, 0);
    if (n == 0) break;
    s.remove_prefix(n);
  }
  for (;;) {
    if (s.empty()) return s;
    // The last character starts at the last byte that is not a continuation byte.
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 3 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t n = space_at(s, start);
    // The character found must end exactly where the view ends. In "a", space, stray 0x80, the
    // search backs up to the space, whose length of 1 stops short of the end, so nothing is
    // trimmed.
    if (n == 0 || start + n != s.size()) break;
    s.remove_suffix(n);
  }
  return s;
}

}  // namespace vorl
