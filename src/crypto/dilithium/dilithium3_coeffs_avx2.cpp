// The coefficient-wise Dilithium3 operations compiled for AVX2 by a target pragma (eight lanes
// instead of SSE2's four); dilithium3_coeffs.cpp calls these only after a runtime CPU check.
// Same source as the portable build, so the same bits; the challenge product is written out in
// intrinsics, the same integer sums in another order.
#include "crypto/dilithium/dilithium3_coeffs.h"
#include "crypto/target_region.h"

#if defined(__x86_64__)

#include <immintrin.h>

VORL_TARGET_BEGIN("avx2")

#include "crypto/dilithium/dilithium3_coeff_kernels.h"

namespace vorl::dilithium3::detail {
namespace {

// The same sums as the portable challenge products (dilithium3_coeffs.cpp), each output held in
// a register across the tau slices and stored once: 128 coefficients (eight registers of
// sixteen 16-bit lanes) or 64 (eight of eight 32-bit lanes) per pass over the offsets.
void challenge_product_small_avx2(Poly& r, const std::uint16_t* offsets, const std::int16_t* copies) {
  for (int i = 0; i < kN; i += 128) {
    __m256i acc[8];
    for (auto& a : acc) a = _mm256_setzero_si256();
    for (int t = 0; t < kTau; ++t) {
      const auto* src = reinterpret_cast<const __m256i*>(copies + offsets[t] + i);
      for (int k = 0; k < 8; ++k) acc[k] = _mm256_add_epi16(acc[k], _mm256_loadu_si256(src + k));
    }
    for (int k = 0; k < 8; ++k) {
      auto* dst = reinterpret_cast<__m256i*>(r.c + i + 16 * k);
      _mm256_store_si256(dst, _mm256_cvtepi16_epi32(_mm256_castsi256_si128(acc[k])));
      _mm256_store_si256(dst + 1, _mm256_cvtepi16_epi32(_mm256_extracti128_si256(acc[k], 1)));
    }
  }
}

void challenge_product_wide_avx2(Poly& r, const std::uint16_t* offsets, const std::int32_t* copies) {
  for (int i = 0; i < kN; i += 64) {
    __m256i acc[8];
    for (auto& a : acc) a = _mm256_setzero_si256();
    for (int t = 0; t < kTau; ++t) {
      const auto* src = reinterpret_cast<const __m256i*>(copies + offsets[t] + i);
      for (int k = 0; k < 8; ++k) acc[k] = _mm256_add_epi32(acc[k], _mm256_loadu_si256(src + k));
    }
    auto* dst = reinterpret_cast<__m256i*>(r.c + i);
    for (int k = 0; k < 8; ++k) _mm256_store_si256(dst + k, acc[k]);
  }
}

}  // namespace

const CoeffKernels& coeff_kernels_avx2() {
  static constexpr CoeffKernels k{kernel_poly_reduce,
                                  kernel_poly_caddq,
                                  kernel_poly_add,
                                  kernel_poly_sub,
                                  kernel_poly_shiftl,
                                  kernel_poly_over,
                                  kernel_poly_power2round,
                                  kernel_poly_decompose,
                                  kernel_poly_make_hint,
                                  kernel_poly_use_hint,
                                  challenge_product_small_avx2,
                                  challenge_product_wide_avx2};
  return k;
}

}  // namespace vorl::dilithium3::detail

VORL_TARGET_END()

#endif
