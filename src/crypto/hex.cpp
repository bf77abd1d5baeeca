#include "crypto/hex.h"

#include "crypto/cpu_features.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vorl::crypto {
namespace {

// Hex text carries secret keys as well as the ledger's capsules, so digits are read without a
// branch or a table index that depends on the character: the only thing a reader can learn
// from the timing is where the text stops being hex.

// The nibble of `c`, or a value above 15 when `c` is not a hex digit.
inline unsigned nibble(char ch) {
  const unsigned c = static_cast<unsigned char>(ch);
  const unsigned d = c - '0';             // below 10 for a digit (wraps otherwise)
  const unsigned l = (c | 0x20u) - 'a';   // below 6 for a letter of either case
  const unsigned is_d = d < 10;
  const unsigned is_l = l < 6;
  const unsigned bad = (is_d | is_l) ^ 1u;
  return (d & (0u - is_d)) | ((l + 10) & (0u - is_l)) | (bad << 4);
}

// Decodes `pairs` pairs from `text` into `out`; the number decoded before the first pair that
// is not two hex digits (all of them when they all are). Starts at pair `i` (the ones before
// are done).
std::size_t decode_pairs_sse2(const char* text, std::uint8_t* out, std::size_t pairs, std::size_t i = 0) {
#if defined(__SSE2__)
  const __m128i below_zero = _mm_set1_epi8('0' - 1);
  const __m128i above_nine = _mm_set1_epi8('9' + 1);
  const __m128i below_a = _mm_set1_epi8('a' - 1);
  const __m128i above_f = _mm_set1_epi8('f' + 1);
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i a_less_ten = _mm_set1_epi8('a' - 10);
  const __m128i high_nibble = _mm_set1_epi16(0x00F0);
  for (; i + 8 <= pairs; i += 8) {
    // Bytes of 0x80 and above are negative for the signed compares, so never digits.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 2 * i));
    const __m128i lower = _mm_or_si128(v, case_bit);
    const __m128i is_digit = _mm_and_si128(_mm_cmpgt_epi8(v, below_zero), _mm_cmplt_epi8(v, above_nine));
    const __m128i is_letter = _mm_and_si128(_mm_cmpgt_epi8(lower, below_a), _mm_cmplt_epi8(lower, above_f));
    if (_mm_movemask_epi8(_mm_or_si128(is_digit, is_letter)) != 0xFFFF) break;
    const __m128i nibbles = _mm_or_si128(_mm_and_si128(is_digit, _mm_sub_epi8(v, zero)),
                                         _mm_and_si128(is_letter, _mm_sub_epi8(lower, a_less_ten)));
    // Little-endian 16-bit lanes hold (first | second << 8); the byte is first << 4 | second.
    const __m128i bytes =
        _mm_or_si128(_mm_and_si128(_mm_slli_epi16(nibbles, 4), high_nibble), _mm_srli_epi16(nibbles, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(bytes, bytes));
  }
#endif
  for (; i < pairs; ++i) {
    const unsigned hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
    if ((hi | lo) > 15) break;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return i;
}

#if defined(__x86_64__)
// decode_pairs sixteen pairs at a time (the capsules of the ledger scan: 1088 pairs each); the
// rest, and the block holding a pair that is not hex, go to the SSE2 loop.
__attribute__((target("avx2"))) std::size_t decode_pairs_avx2(const char* text, std::uint8_t* out, std::size_t pairs) {
  const __m256i below_zero = _mm256_set1_epi8('0' - 1);
  const __m256i above_nine = _mm256_set1_epi8('9' + 1);
  const __m256i below_a = _mm256_set1_epi8('a' - 1);
  const __m256i above_f = _mm256_set1_epi8('f' + 1);
  const __m256i case_bit = _mm256_set1_epi8(0x20);
  const __m256i zero = _mm256_set1_epi8('0');
  const __m256i a_less_ten = _mm256_set1_epi8('a' - 10);
  const __m256i weights = _mm256_set1_epi16(0x0110);  // first * 16 + second, per pair
  std::size_t i = 0;
  for (; i + 16 <= pairs; i += 16) {
    // Bytes of 0x80 and above are negative for the signed compares, so never digits.
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 2 * i));
    const __m256i lower = _mm256_or_si256(v, case_bit);
    const __m256i is_digit = _mm256_and_si256(_mm256_cmpgt_epi8(v, below_zero), _mm256_cmpgt_epi8(above_nine, v));
    const __m256i is_letter = _mm256_and_si256(_mm256_cmpgt_epi8(lower, below_a), _mm256_cmpgt_epi8(above_f, lower));
    if (_mm256_movemask_epi8(_mm256_or_si256(is_digit, is_letter)) != -1) break;
    const __m256i nibbles = _mm256_or_si256(_mm256_and_si256(is_digit, _mm256_sub_epi8(v, zero)),
                                            _mm256_and_si256(is_letter, _mm256_sub_epi8(lower, a_less_ten)));
    const __m256i bytes = _mm256_maddubs_epi16(nibbles, weights);  // 16-bit lanes, each below 256
    const __m256i packed = _mm256_packus_epi16(bytes, bytes);      // 8 bytes per 128-bit half
    const __m128i both = _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), both);
  }
  return decode_pairs_sse2(text, out, pairs, i);
}
#endif

std::size_t decode_pairs(const char* text, std::uint8_t* out, std::size_t pairs) {
#if defined(__x86_64__)
  if (crypto::cpu_path_at_least(crypto::CpuPath::avx2)) return decode_pairs_avx2(text, out, pairs);
#endif
  return decode_pairs_sse2(text, out, pairs);
}

}  // namespace

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  return out;
}

bool hex_decode_into(std::string_view text, std::span<std::uint8_t> out) {
  if (text.size() != out.size() * 2) return false;
  return decode_pairs(text.data(), out.data(), out.size()) == out.size();
}

std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out(text.size() / 2);
  if (!hex_decode_into(text, out)) return std::nullopt;
  return out;
}

std::vector<std::uint8_t> hex_decode_prefix(std::string_view text) {
  std::vector<std::uint8_t> out(text.size() / 2);
  out.resize(decode_pairs(text.data(), out.data(), out.size()));
  return out;
}

}  // namespace vorl::crypto
