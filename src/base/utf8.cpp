#include "base/utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorl {
namespace {

// Length of the well-formed sequence at s[i], or 0 with `bad` set to the number of bytes
// forming the maximal ill-formed subpart (at least 1).
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) need = 1;
  else if (c == 0xE0) {
    need = 2;
    lo = 0xA0;
  } else if (c >= 0xE1 && c <= 0xEC) need = 2;
  else if (c == 0xED) {
    need = 2;
    hi = 0x9F;
  } else if (c >= 0xEE && c <= 0xEF) need = 2;
  else if (c == 0xF0) {
    need = 3;
    lo = 0x90;
  } else if (c >= 0xF1 && c <= 0xF3) need = 3;
  else if (c == 0xF4) {
    need = 3;
    hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) {
      bad = k;
      return 0;
    }
    unsigned char x = b(i + k);
    unsigned char l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
    if (x < l || x > h) {
      bad = k;
      return 0;
    }
  }
  return need + 1;
}

// Bytes from s[i] on that are ASCII, 64 at a time (a multiple of 64, possibly short of the
// whole run): four words of 16 bytes or'ed, so that the loop costs about what reading costs.
std::size_t ascii_blocks(std::string_view s, std::size_t i) {
  const std::size_t from = i;
#if defined(__SSE2__)
  while (s.size() - i >= 64) {
    const char* p = s.data() + i;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) break;
    i += 64;
  }
#endif
  return i - from;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // Node answers are almost all ASCII: step over it a block, then eight bytes, at a time.
    i += ascii_blocks(s, i);
    while (s.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if (word & 0x8080808080808080u) break;
      i += 8;
    }
    if (i == s.size()) break;
    std::size_t bad = 0, n = sequence_at(s, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t bad = 0, n = sequence_at(s, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::size_t incomplete_utf8_tail(std::string_view s) {
  const std::size_t from = s.size() > 3 ? s.size() - 3 : 0;
  for (std::size_t i = s.size(); i-- > from;) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 0;
    if (c < 0xC0) continue;  // a continuation byte: its lead, if any, is further back
    if (c < 0xC2 || c > 0xF4) return 0;  // never a lead
    std::size_t bad = 0;
    // Ill-formed only for running out of bytes: more bytes may finish it.
    return sequence_at(s, i, bad) == 0 && bad == s.size() - i ? s.size() - i : 0;
  }
  return 0;
}

}  // namespace vorl
