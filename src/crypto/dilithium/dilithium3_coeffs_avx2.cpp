// The coefficient-wise Dilithium3 operations compiled for AVX2 by a target pragma (eight lanes
// instead of SSE2's four); dilithium3_coeffs.cpp calls these only after a runtime CPU check.
// Same source as the portable build, so the same bits.
#include "crypto/dilithium/dilithium3_coeffs.h"

#if defined(__x86_64__)

#pragma GCC push_options
#pragma GCC target("avx2")

#include "crypto/dilithium/dilithium3_coeff_kernels.h"

namespace vorl::dilithium3::detail {

const CoeffKernels& coeff_kernels_avx2() {
  static constexpr CoeffKernels k{kernel_poly_reduce,      kernel_poly_caddq,     kernel_poly_add,
                                  kernel_poly_sub,         kernel_poly_shiftl,    kernel_poly_over,
                                  kernel_poly_power2round, kernel_poly_decompose, kernel_poly_make_hint,
                                  kernel_poly_use_hint};
  return k;
}

}  // namespace vorl::dilithium3::detail

#pragma GCC pop_options

#endif
