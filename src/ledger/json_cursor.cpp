/*
 * Reads JSON by moving one pointer forward over the caller's text, checking syntax as it goes.
 * Strings are cut into plain runs, found with SIMD where available, and escapes, which are decoded
 * one at a time; string_text skips the decoding when there is no escape. skip_value recurses over
 * whole values using the same readers, so skipped text is checked as strictly as text that is
 * kept. A failed read can leave the pointer in the middle of a value, so a caller must stop or
 * rewind to a mark taken before.
 */
#include "ledger/json_cursor.h"

#include <cstring>

#include "base/utf8.h"
#include "crypto/cpu_features.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vorl::ledger::ledger_json {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes cp in one to four UTF-8 bytes: 0xE9 becomes C3 A9, 0x1F600 becomes F0 9F 98 80. It does
// not check for surrogates, so callers must rule them out first. A null out discards the
// character, for reads that only validate.
void append_utf8(std::string* out, std::uint32_t cp) {
  if (out == nullptr) return;
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Length of the run from p of plain string bytes: not '"', not '\\', not below 0x20. Sets
// *high when a byte of the run is 0x80 or above.
std::size_t plain_run_sse2(const char* p, const char* end, bool* high) {
  const char* s = p;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i ctrl_max = _mm_set1_epi8(0x1F);
  const auto stops = [&](__m128i v) {
    // Bytes below 0x20 as unsigned: min(v, 0x1F) == v.
    const __m128i ctrl = _mm_cmpeq_epi8(_mm_min_epu8(v, ctrl_max), v);
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), ctrl);
  };
  // Long runs (the hex keys of the rings, capsules and vaults) 64 bytes at a time; the block
  // holding the end of the run is looked at again 16 bytes at a time below.
  __m128i high_bits = _mm_setzero_si128();
  while (end - p >= 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    const __m128i any = _mm_or_si128(_mm_or_si128(stops(a), stops(b)), _mm_or_si128(stops(c), stops(d)));
    // Leaves before this block's bytes enter high_bits, since those after the end of the run must
    // not set *high.
    if (_mm_movemask_epi8(any) != 0) break;
    high_bits = _mm_or_si128(high_bits, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
    p += 64;
  }
  if (_mm_movemask_epi8(high_bits) != 0) *high = true;
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int stop_mask = _mm_movemask_epi8(stops(v));
    const int high_mask = _mm_movemask_epi8(v);  // high bytes show in the sign bits
    if (stop_mask != 0) {
      // The lowest set bit is the first stopping byte. The count is defined only for a nonzero
      // mask, which the test above ensures.
      const int n = __builtin_ctz(static_cast<unsigned>(stop_mask));
      // Keeps only the bytes before the stop: with n = 3 the mask is 7, and with n = 0 it is 0, so
      // nothing counts.
      if ((high_mask & ((1 << n) - 1)) != 0) *high = true;
      return static_cast<std::size_t>(p + n - s);
    }
    if (high_mask != 0) *high = true;
    p += 16;
  }
#endif
  // Finishes the last bytes, fewer than 16 with SSE2, or does the whole run without it. Stopping
  // at end is not an error here; the caller sees that no quote followed.
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20) break;
    if (c >= 0x80) *high = true;
    ++p;
  }
  return static_cast<std::size_t>(p - s);
}

#if defined(__x86_64__)
// The bytes of v that end a plain run, as 0xFF.
__attribute__((target("avx2"))) inline __m256i run_stops(__m256i v) {
  // Bytes below 0x20 as unsigned: min(v, 0x1F) == v.
  const __m256i ctrl = _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(0x1F)), v);
  return _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'))), ctrl);
}

// plain_run over 64 bytes at a time in two AVX2 registers; the block holding the end of the
// run is left to the SSE2 loops.
__attribute__((target("avx2"))) std::size_t plain_run_avx2(const char* p, const char* end, bool* high) {
  const char* s = p;
  __m256i high_bits = _mm256_setzero_si256();
  while (end - p >= 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i any = _mm256_or_si256(run_stops(a), run_stops(b));
    if (!_mm256_testz_si256(any, any)) break;
    high_bits = _mm256_or_si256(high_bits, _mm256_or_si256(a, b));
    p += 64;
  }
  if (_mm256_movemask_epi8(high_bits) != 0) *high = true;
  return static_cast<std::size_t>(p - s) + plain_run_sse2(p, end, high);
}
#endif

// The run through the widest registers the processor has (the strings of the ledger list are
// mostly long hex texts: ring keys, capsules, signatures).
std::size_t plain_run(const char* p, const char* end, bool* high) {
#if defined(__x86_64__)
  // Asked once, on the first call, and kept for the life of the process.
  static const bool avx2 = crypto::cpu_has_avx2();
  if (avx2) return plain_run_avx2(p, end, high);
#endif
  return plain_run_sse2(p, end, high);
}

}  // namespace

bool Number::as_i64(std::int64_t* out) const {
  if (!integer || !fits_u64) return false;
  if (!negative) {
    if (magnitude > 0x7FFFFFFFFFFFFFFFull) return false;
    *out = static_cast<std::int64_t>(magnitude);
    return true;
  }
  // A negative magnitude may reach 2^63, one more than a positive one. That value is INT64_MIN and
  // has its own case, because its positive counterpart does not fit int64_t.
  if (magnitude > 0x8000000000000000ull) return false;
  *out = magnitude == 0x8000000000000000ull ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  return true;
}

bool Cursor::literal(std::string_view word) {
  // The length is compared first so that memcmp cannot read past the end. What follows the word is
  // not looked at: in "nullx" the x is left for the caller's next read to refuse.
  if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) return false;
  p_ += word.size();
  return true;
}

bool Cursor::null_literal() {
  ws();
  return literal("null");
}

// Alternates between copying a plain run and decoding one escape until the closing quote. On
// failure *out may hold the part read so far.
bool Cursor::string(std::string* out) {
  ws();
  if (p_ == end_ || *p_ != '"') return false;
  ++p_;
  if (out != nullptr) out->clear();
  for (;;) {
    bool high = false;
    const std::size_t n = plain_run(p_, end_, &high);
    // Each run is checked by itself, so a multi-byte character split by an escape is refused. Pure
    // ASCII runs skip the check.
    if (high && !is_valid_utf8(std::string_view(p_, n))) return false;
    if (out != nullptr) out->append(p_, n);
    p_ += n;
    if (p_ == end_) return false;
    const char c = *p_++;
    if (c == '"') return true;
    if (c != '\\') return false;  // a control character
    if (p_ == end_) return false;
    const char e = *p_++;
    char plain = 0;
    switch (e) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': {
        auto read4 = [this](std::uint32_t* v) {
          if (end_ - p_ < 4) return false;
          std::uint32_t r = 0;
          for (int i = 0; i < 4; ++i) {
            const int d = hex_digit(p_[i]);
            if (d < 0) return false;
            r = r << 4 | static_cast<std::uint32_t>(d);
          }
          p_ += 4;
          *v = r;
          return true;
        };
        std::uint32_t cp = 0;
        if (!read4(&cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // lone trailing surrogate
        // A leading surrogate must be followed at once by an escaped trailing one. For D83D then
        // DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          std::uint32_t lo = 0;
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
          p_ += 2;
          if (!read4(&lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        }
        append_utf8(out, cp);
        // The character is already written, so this goes round the loop past the push_back below,
        // which would add a stray NUL.
        continue;
      }
      default: return false;
    }
    if (out != nullptr) out->push_back(plain);
  }
}

// p_ stays on the opening quote until the fast path succeeds, so string() can read the same text
// again from its start. The view is good only while the text, or *held after an escape, stays
// unchanged.
bool Cursor::string_text(std::string_view* text, std::string* held) {
  ws();
  if (p_ == end_ || *p_ != '"') return false;
  // Fast path: a text without escapes is viewed in place.
  const char* start = p_ + 1;
  bool high = false;
  const std::size_t n = plain_run(start, end_, &high);
  if (start + n < end_ && start[n] == '"') {
    if (high && !is_valid_utf8(std::string_view(start, n))) return false;
    *text = std::string_view(start, n);
    p_ = start + n + 1;
    return true;
  }
  if (!string(held)) return false;
  *text = *held;
  return true;
}

bool Cursor::key(std::string_view* name, std::string* scratch) { return string_text(name, scratch) && eat(':'); }

bool Cursor::number(Number* out) {
  ws();
  Number r;
  if (p_ < end_ && *p_ == '-') {
    r.negative = true;
    ++p_;
  }
  if (p_ == end_) return false;
  // A leading zero ends the integer part: "01" reads as 0 and leaves the 1, which then fails where
  // a comma or bracket is expected.
  if (*p_ == '0') {
    ++p_;
    r.fits_u64 = true;
  } else if (*p_ >= '1' && *p_ <= '9') {
    r.fits_u64 = true;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
      const auto d = static_cast<std::uint64_t>(*p_ - '0');
      // Tests for overflow before multiplying: after 1844674407370955161 a 5 still fits and gives
      // 2^64 - 1, a 6 does not. The flag is never set again, so an overlong number stays unfit but
      // is still valid syntax.
      if (r.magnitude > (UINT64_MAX - d) / 10) r.fits_u64 = false;
      else r.magnitude = r.magnitude * 10 + d;
      ++p_;
    }
  } else {
    return false;
  }
  r.integer = true;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    r.integer = false;
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    r.integer = false;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
  }
  // A fraction or exponent leaves only the integer part in magnitude; clearing the flag keeps it
  // from being taken for the value.
  if (!r.integer) r.fits_u64 = false;
  if (out != nullptr) *out = r;
  return true;
}

bool Cursor::skip_value(int depth) {
  // Bounds the recursion, so deeply nested input fails instead of exhausting the stack.
  if (depth >= kMaxDepth) return false;
  switch (peek()) {
    case '"': return string(nullptr);
    case '{': {
      ++p_;
      if (eat('}')) return true;
      std::string scratch;
      for (;;) {
        std::string_view name;
        if (!key(&name, &scratch) || !skip_value(depth + 1)) return false;
        // After a comma another member must follow, so a trailing comma fails in key() here, and
        // in skip_value() for arrays.
        if (eat(',')) continue;
        return eat('}');
      }
    }
    case '[': {
      ++p_;
      if (eat(']')) return true;
      for (;;) {
        if (!skip_value(depth + 1)) return false;
        if (eat(',')) continue;
        return eat(']');
      }
    }
    case 't': return literal("true");
    case 'f': return literal("false");
    case 'n': return literal("null");
    // Also reached at the end of the text and on stray characters, which number() refuses.
    default: return number(nullptr);
  }
}

}  // namespace vorl::ledger::ledger_json
