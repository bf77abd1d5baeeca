// Rejection sampling in AVX2: eight candidates per step, the accepted ones
// moved to the front by one lane permutation chosen from a table by the
// acceptance mask. For the matrix the mask comes from the public seed's
// stream; for the secret vectors it is the acceptance pattern that signing's
// reasoning already publishes (a rejected nibble is a discarded draw), never
// a kept value, so the table index leaks nothing. Compiled by a target pragma and called only after a runtime CPU
// check (dilithium3_sample.cpp); internal linkage apart from the entry point.
#include <cstddef>
#include <cstdint>

#include "crypto/dilithium/dilithium3_params.h"
#include "crypto/target_region.h"

#if defined(__x86_64__)

#include <immintrin.h>

VORL_TARGET_BEGIN("avx2")

namespace vorl::dilithium3::detail {
namespace {

// For each 8-bit mask: the lane indices of its set bits, in order, packed
// four bits each; and their count.
struct UniformTable {
  std::uint32_t order[256];
  std::uint8_t count[256];
};

constexpr UniformTable make_uniform_table() {
  UniformTable t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned n = 0;
    for (unsigned lane = 0; lane < 8; ++lane)
      if ((m >> lane) & 1u) t.order[m] |= lane << (4 * n++);
    t.count[m] = static_cast<std::uint8_t>(n);
  }
  return t;
}

constexpr UniformTable kUniformTable = make_uniform_table();

}  // namespace

std::size_t rej_uniform_avx2(std::int32_t* out, int& count, const std::uint8_t* buf, std::size_t len) noexcept {
    // Bytes 0-15 to the low half, 8-23 to the high half; each 32-bit lane then
    // takes its three bytes.
  const __m256i pick = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 4, 5, 6, -1, 7, 8, 9, -1,
                                        10, 11, 12, -1, 13, 14, 15, -1);
  const __m256i low23 = _mm256_set1_epi32(0x7fffff);
  const __m256i bound = _mm256_set1_epi32(kQ);
  const __m256i shifts = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
  std::size_t pos = 0;
    // A step reads 32 bytes (uses 24) and writes 8 lanes.
  for (; count <= kN - 8 && len - pos >= 32; pos += 24) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + pos));
    v = _mm256_and_si256(_mm256_shuffle_epi8(_mm256_permute4x64_epi64(v, 0x94), pick), low23);
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(bound, v))));
    const __m256i idx = _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(kUniformTable.order[mask])), shifts);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + count), _mm256_permutevar8x32_epi32(v, idx));
    count += kUniformTable.count[mask];
  }
  return pos;
}

std::size_t rej_eta_avx2(std::int32_t* out, int& count, const std::uint8_t* buf, const std::uint8_t* keep,
                         std::size_t len) noexcept {
  const __m128i twice = _mm_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i nibble_shift = _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4);
  const __m256i low4 = _mm256_set1_epi32(0x0f);
  const __m256i eta = _mm256_set1_epi32(kEta);
  const __m256i shifts = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
  std::size_t pos = 0;
    // A step takes four bytes (eight nibbles) and writes 8 lanes.
  for (; count <= kN - 8 && len - pos >= 4; pos += 4) {
    std::uint32_t word;
    __builtin_memcpy(&word, buf + pos, 4);
    const __m128i bytes = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), twice);
    const __m256i nibbles = _mm256_and_si256(_mm256_srlv_epi32(_mm256_cvtepu8_epi32(bytes), nibble_shift), low4);
    const __m256i v = _mm256_sub_epi32(eta, nibbles);
    const unsigned mask = static_cast<unsigned>(keep[pos]) | (static_cast<unsigned>(keep[pos + 1]) << 2) |
                          (static_cast<unsigned>(keep[pos + 2]) << 4) | (static_cast<unsigned>(keep[pos + 3]) << 6);
    const __m256i idx = _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(kUniformTable.order[mask])), shifts);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + count), _mm256_permutevar8x32_epi32(v, idx));
    count += kUniformTable.count[mask];
  }
  return pos;
}

void place_ball_avx2(std::int8_t small[kN], const std::uint8_t* where, std::uint64_t signs) noexcept {
  __m256i v[8], position[8];
  for (int k = 0; k < 8; ++k) {
    v[k] = _mm256_setzero_si256();
    alignas(32) std::uint8_t p[32];
    for (int j = 0; j < 32; ++j) p[j] = static_cast<std::uint8_t>(32 * k + j);
    position[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
  }
  for (int t = 0; t < kTau; ++t) {
    const int i = kN - kTau + t;
    const __m256i b = _mm256_set1_epi8(static_cast<char>(where[t]));
    const __m256i sign = _mm256_set1_epi8(static_cast<char>(1 - 2 * static_cast<int>((signs >> t) & 1)));
        // moved = small[b]: the one selected byte, gathered by or-ing every position's share.
    __m256i acc = _mm256_setzero_si256();
    for (int k = 0; k < 8; ++k) acc = _mm256_or_si256(acc, _mm256_and_si256(v[k], _mm256_cmpeq_epi8(position[k], b)));
    __m128i m = _mm_or_si128(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    m = _mm_or_si128(m, _mm_srli_si128(m, 8));
    m = _mm_or_si128(m, _mm_srli_si128(m, 4));
    m = _mm_or_si128(m, _mm_srli_si128(m, 2));
    m = _mm_or_si128(m, _mm_srli_si128(m, 1));
    const __m256i moved = _mm256_broadcastb_epi8(m);
        // small[i] = moved (i is public: one vector), then small[b] = sign.
    v[i / 32] = _mm256_blendv_epi8(v[i / 32], moved,
                                   _mm256_cmpeq_epi8(position[i / 32], _mm256_set1_epi8(static_cast<char>(i))));
    for (int k = 0; k < 8; ++k) v[k] = _mm256_blendv_epi8(v[k], sign, _mm256_cmpeq_epi8(position[k], b));
  }
  for (int k = 0; k < 8; ++k) _mm256_store_si256(reinterpret_cast<__m256i*>(small + 32 * k), v[k]);
}

}  // namespace vorl::dilithium3::detail

VORL_TARGET_END()

#endif
