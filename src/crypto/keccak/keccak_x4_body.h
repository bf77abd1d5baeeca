// Internal: the four-way permutation on AVX2 registers, for the files that build it for a
// given instruction set (keccak_x4_avx2.cpp, keccak_x4_avx512.cpp). Include only after the
// including file's target pragma: the same source then compiles to plain AVX2 there, and to
// AVX-512VL's one-instruction rotations and three-input logic in the other.
#ifndef VORL_CRYPTO_KECCAK_X4_BODY_H
#define VORL_CRYPTO_KECCAK_X4_BODY_H

#include <immintrin.h>

#include <cstdint>

#include "crypto/keccak/keccak_rounds.h"
#include "crypto/keccak/keccak_x4.h"

namespace vorl::crypto {
namespace {

struct Avx2Lane {
  static __m256i bxor(__m256i x, __m256i y) { return _mm256_xor_si256(x, y); }
  static __m256i xor5(__m256i a, __m256i b, __m256i c, __m256i d, __m256i e) {
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d)), e);
  }
  template <int n>
  static __m256i rotl(__m256i x) {
    if constexpr (n == 0) {
      return x;
    } else if constexpr (n == 8) {
      const __m256i rot8 = _mm256_setr_epi8(7, 0, 1, 2, 3, 4, 5, 6, 15, 8, 9, 10, 11, 12, 13, 14, 7, 0, 1, 2, 3, 4, 5,
                                            6, 15, 8, 9, 10, 11, 12, 13, 14);
      return _mm256_shuffle_epi8(x, rot8);
    } else if constexpr (n == 56) {
      const __m256i rot56 = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8, 1, 2, 3, 4, 5, 6, 7,
                                             0, 9, 10, 11, 12, 13, 14, 15, 8);
      return _mm256_shuffle_epi8(x, rot56);
    } else {
      return _mm256_or_si256(_mm256_slli_epi64(x, n), _mm256_srli_epi64(x, 64 - n));
    }
  }
  static __m256i chi(__m256i b0, __m256i b1, __m256i b2) { return _mm256_xor_si256(b0, _mm256_andnot_si256(b1, b2)); }
  static __m256i iota(__m256i x, std::uint64_t rc) {
    return _mm256_xor_si256(x, _mm256_set1_epi64x(static_cast<long long>(rc)));
  }
};

[[gnu::always_inline]] inline void permute_x4_in_registers(KeccakX4State& state) noexcept {
  __m256i a[25];
  for (int i = 0; i < 25; ++i) a[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(state.lanes[i]));
  detail::keccak_p1600_rounds<__m256i, Avx2Lane>(a);
  for (int i = 0; i < 25; ++i) _mm256_store_si256(reinterpret_cast<__m256i*>(state.lanes[i]), a[i]);
}

}  // namespace
}  // namespace vorl::crypto

#endif  // VORL_CRYPTO_KECCAK_X4_BODY_H
