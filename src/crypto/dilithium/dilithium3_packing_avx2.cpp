// Decoding of 20-bit mask and signature coefficients in AVX2 (compiled by a target pragma;
// dilithium3_packing.cpp calls it only after a runtime CPU check). Eight coefficients come
// from 20 bytes: each 128-bit lane takes ten of them, a byte shuffle puts each coefficient's
// three bytes in its own 32-bit lane, a per-lane shift and mask leave the 20 bits. No
// secret-dependent branch or index. Reads only inside the 640 bytes.
#include <cstdint>

#include "crypto/dilithium/dilithium3_params.h"
#include "crypto/target_region.h"

#if defined(__x86_64__)

#include <immintrin.h>

VORL_TARGET_BEGIN("avx2")

namespace vorl::dilithium3::detail {

void unpack_z_avx2(std::int32_t* z, const std::uint8_t* in) noexcept {
  // Coefficient k of a lane (k = 0..3) holds bits 20k .. 20k + 19 of the lane's ten bytes:
  // bytes 0-2, 2-4, 5-7, 7-9, shifted right by 0, 4, 0, 4.
  const __m256i gather = _mm256_setr_epi8(0, 1, 2, -1, 2, 3, 4, -1, 5, 6, 7, -1, 7, 8, 9, -1,  //
                                          0, 1, 2, -1, 2, 3, 4, -1, 5, 6, 7, -1, 7, 8, 9, -1);
  // The last lane reads the sixteen bytes ending at the buffer's end: its ten bytes are 6..15.
  const __m256i gather_end = _mm256_setr_epi8(0, 1, 2, -1, 2, 3, 4, -1, 5, 6, 7, -1, 7, 8, 9, -1,  //
                                              6, 7, 8, -1, 8, 9, 10, -1, 11, 12, 13, -1, 13, 14, 15, -1);
  const __m256i shifts = _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4);
  const __m256i mask = _mm256_set1_epi32((1 << 20) - 1);
  const __m256i gamma1 = _mm256_set1_epi32(kGamma1);
  for (int g = 0; g < kN / 8; ++g) {
    const std::uint8_t* p = in + 20 * g;
    __m256i v;
    if (g + 1 < kN / 8) {
      v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 10), reinterpret_cast<const __m128i*>(p));
      v = _mm256_shuffle_epi8(v, gather);
    } else {
      v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 4), reinterpret_cast<const __m128i*>(p));
      v = _mm256_shuffle_epi8(v, gather_end);
    }
    v = _mm256_and_si256(_mm256_srlv_epi32(v, shifts), mask);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(z + 8 * g), _mm256_sub_epi32(gamma1, v));
  }
}

}  // namespace vorl::dilithium3::detail

VORL_TARGET_END()

#endif
