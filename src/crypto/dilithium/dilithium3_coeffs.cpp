/*
 * Sends the coefficient loops through a table of function pointers picked once from the
 * processor's features, so callers need not know which build runs. A product by the challenge
 * needs two preparations: signed_copies lays out the secret polynomial and challenge_terms turns
 * the challenge into offsets. challenge_product then sums the slices at those offsets. Signing
 * makes the copies once per signature and the offsets anew for each attempt.
 */
#include "crypto/dilithium/dilithium3_coeffs.h"

#include <type_traits>

#include "base/check.h"
#include "crypto/cpu_features.h"
#include "crypto/dilithium/dilithium3_coeff_kernels.h"
#include "crypto/dilithium/dilithium3_rounding.h"

namespace vorl::dilithium3::detail {

namespace {

// r = c s exactly: the sum of the tau slices copies[offsets[t], offsets[t] + 256) (see
// challenge_terms). The offsets are public (the challenge), the copies secret.
template <class Lane>
void challenge_product_portable(Poly& r, const std::uint16_t* offsets, const Lane* copies) {
  for (int i = 0; i < kN; ++i) r.c[i] = 0;
  for (int t = 0; t < kTau; ++t) {
    const Lane* src = copies + offsets[t];
    // The sum is held in 32-bit r, so 16-bit lanes are widened before they are added.
    for (int i = 0; i < kN; ++i) r.c[i] += src[i];
  }
}

template <class Copies>
void fill_signed_copies(Copies& out, const Poly& s) {
  using Lane = std::remove_reference_t<decltype(out.c[0])>;
  for (int i = 0; i < kN; ++i) {
    // The coefficient must be centred around zero and fit the lane: a 16-bit lane would cut off a
    // larger value.
    const auto v = static_cast<Lane>(s.c[i]);
    out.c[i] = static_cast<Lane>(-v);
    out.c[kN + i] = v;
    out.c[2 * kN + i] = static_cast<Lane>(-v);
  }
}

}  // namespace

#if defined(__x86_64__)
// Defined in dilithium3_coeffs_avx2.cpp; used only when the CPU has AVX2.
const CoeffKernels& coeff_kernels_avx2();
#endif

const CoeffKernels& coeff_kernels_portable() {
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
                                  challenge_product_portable<std::int16_t>,
                                  challenge_product_portable<std::int32_t>};
  return k;
}

const CoeffKernels& coeff_kernels() {
  // The static is initialised once, even with concurrent first callers; later calls only read the
  // reference.
  static const CoeffKernels& chosen =
#if defined(__x86_64__)
      crypto::cpu_path_at_least(crypto::CpuPath::avx2) ? coeff_kernels_avx2() :
#endif
                                                       coeff_kernels_portable();
  return chosen;
}

void poly_add(Poly& r, const Poly& a, const Poly& b) { coeff_kernels().add(r, a, b); }
void poly_sub(Poly& r, const Poly& a, const Poly& b) { coeff_kernels().sub(r, a, b); }
void poly_reduce(Poly& a) { coeff_kernels().reduce(a); }
void poly_caddq(Poly& a) { coeff_kernels().caddq(a); }
void poly_shiftl(Poly& a) { coeff_kernels().shiftl(a); }
// The kernel ORs bound - 1 - |c| over the coefficients, so one negative term sets the sign: with
// bound 10, |c| = 9 gives 0 and |c| = 10 gives -1.
bool poly_exceeds(const Poly& a, std::int32_t bound) { return coeff_kernels().over(a, bound) < 0; }

void signed_copies(SmallSignedCopies& out, const Poly& s) { fill_signed_copies(out, s); }
void signed_copies(WideSignedCopies& out, const Poly& s) { fill_signed_copies(out, s); }

void challenge_terms(ChallengeTerms& terms, const Poly& c) {
  std::size_t t = 0;
  for (int j = 0; j < kN && t < terms.offset.size(); ++j) {
    // For +1 at j = 3 the offset is 253: r[0] reads -s[253] and r[3] reads s[0], as X^3 s wraps
    // with a sign change. For -1 it is 509, with both signs flipped. Offsets span 1 to 512, so the
    // last read, 512 + 255 = 767, stays inside the 768 lanes.
    if (c.c[j] != 0) terms.offset[t++] = static_cast<std::uint16_t>((c.c[j] > 0 ? kN : 2 * kN) - j);
  }
  // SampleInBall gives exactly tau nonzero coefficients; the filler only keeps reads in bounds.
  VORL_ASSUME(t == terms.offset.size());
  for (; t < terms.offset.size(); ++t) terms.offset[t] = kN;
}

void challenge_product(Poly& r, const ChallengeTerms& c, const SmallSignedCopies& s) {
  coeff_kernels().challenge_product_small(r, c.offset.data(), s.c);
}

void challenge_product(Poly& r, const ChallengeTerms& c, const WideSignedCopies& s) {
  coeff_kernels().challenge_product_wide(r, c.offset.data(), s.c);
}

// Key generation passes one vector as both t1 and a, which works because the kernel reads a
// coefficient before writing its two parts.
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
  // Polynomials are still processed once the count is past kOmega; signing compares only the
  // total.
  for (int i = 0; i < kK; ++i) count += k.make_hint(h[i], a0[i], a1[i]);
  return count;
}

void vec_use_hint(PolyVecK& a, const PolyVecK& h) {
  const auto& k = coeff_kernels();
  for (int i = 0; i < kK; ++i) k.use_hint(a[i], h[i]);
}

}  // namespace vorl::dilithium3::detail
