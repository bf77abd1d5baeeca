#include "crypto/dilithium/dilithium3_coeffs.h"

#include "crypto/cpu_features.h"
#include "crypto/dilithium/dilithium3_rounding.h"
#include "crypto/dilithium/dilithium3_coeff_kernels.h"

namespace vorl::dilithium3::detail {

#if defined(__x86_64__)
// Defined in dilithium3_coeffs_avx2.cpp; used only when the CPU has AVX2.
const CoeffKernels& coeff_kernels_avx2();
#endif

const CoeffKernels& coeff_kernels_portable() {
  static constexpr CoeffKernels k{kernel_poly_reduce,      kernel_poly_caddq,     kernel_poly_add,
                                  kernel_poly_sub,         kernel_poly_shiftl,    kernel_poly_over,
                                  kernel_poly_power2round, kernel_poly_decompose, kernel_poly_make_hint,
                                  kernel_poly_use_hint};
  return k;
}

const CoeffKernels& coeff_kernels() {
  static const CoeffKernels& chosen =
#if defined(__x86_64__)
      crypto::cpu_has_avx2() ? coeff_kernels_avx2() :
#endif
                             coeff_kernels_portable();
  return chosen;
}

void poly_add(Poly& r, const Poly& a, const Poly& b) { coeff_kernels().add(r, a, b); }
void poly_sub(Poly& r, const Poly& a, const Poly& b) { coeff_kernels().sub(r, a, b); }
void poly_reduce(Poly& a) { coeff_kernels().reduce(a); }
void poly_caddq(Poly& a) { coeff_kernels().caddq(a); }
void poly_shiftl(Poly& a) { coeff_kernels().shiftl(a); }
bool poly_exceeds(const Poly& a, std::int32_t bound) { return coeff_kernels().over(a, bound) < 0; }

void vec_power2round(PolyVecK& t1, PolyVecK& t0, const PolyVecK& a) {
  const auto& k = coeff_kernels();
  for (int i = 0; i < kK; ++i) k.power2round(t1[i], t0[i], a[i]);
}

void vec_decompose(PolyVecK& a1, PolyVecK& a0, const PolyVecK& a) {
  const auto& k = coeff_kernels();
  for (int i = 0; i < kK; ++i) k.decompose(a1[i], a0[i], a[i]);
}

unsigned vec_make_hint(PolyVecK& h, const PolyVecK& a0, const PolyVecK& a1) {
  const auto& k = coeff_kernels();
  unsigned count = 0;
  for (int i = 0; i < kK; ++i) count += k.make_hint(h[i], a0[i], a1[i]);
  return count;
}

void vec_use_hint(PolyVecK& a, const PolyVecK& h) {
  const auto& k = coeff_kernels();
  for (int i = 0; i < kK; ++i) k.use_hint(a[i], h[i]);
}

}  // namespace vorl::dilithium3::detail
