/*
 * Forwards the transform, base multiplication, compression and reordering to the kernel table that
 * active_kernels() returns, fetched on each call.
 */
#include "crypto/mlkem/mlkem_ntt.h"

#include "crypto/mlkem/mlkem_kernels.h"

namespace vorl::mlkem768::detail {

void ntt(Poly& p) noexcept { active_kernels().ntt(p); }

void invntt_tomont(Poly& p) noexcept { active_kernels().invntt_tomont(p); }

void basemul_acc(Poly& out, const Poly* a, const Poly* b, int k) noexcept {
  active_kernels().basemul_acc(out, a, b, k);
}

void compress(std::uint16_t out[kN], const Poly& p, int d) noexcept { active_kernels().compress(out, p, d); }

void to_internal_order(Poly& p) noexcept { active_kernels().transpose(p); }

// Compares table addresses, so a table other than kPortableKernels counts as AVX2.
bool ntt_uses_avx2() noexcept { return &active_kernels() != &kPortableKernels; }

}  // namespace vorl::mlkem768::detail
