// Coefficient-wise Dilithium3 operations on whole polynomials, chosen once per process: an
// AVX2 build of the loops where the CPU has it (and VORL_CRYPTO_PORTABLE is unset), the
// portable build otherwise. Internal to the Dilithium3 implementation; callers use the
// functions of dilithium3_poly.h and dilithium3_rounding.h, which go through this table.
#pragma once

#include <array>
#include <cstdint>

#include "crypto/dilithium/dilithium3_poly.h"

namespace vorl::dilithium3::detail {

struct CoeffKernels {
  void (*reduce)(Poly&);
  void (*caddq)(Poly&);
  void (*add)(Poly&, const Poly&, const Poly&);
  void (*sub)(Poly&, const Poly&, const Poly&);
  void (*shiftl)(Poly&);
  std::int32_t (*over)(const Poly&, std::int32_t bound);  // negative when some |c| >= bound
  void (*power2round)(Poly& t1, Poly& t0, const Poly& a);
  void (*decompose)(Poly& a1, Poly& a0, const Poly& a);
  unsigned (*make_hint)(Poly& h, const Poly& a0, const Poly& a1);
  void (*use_hint)(Poly& a, const Poly& h);
  void (*challenge_product_small)(Poly& r, const std::uint16_t* offsets, const std::int16_t* copies);
  void (*challenge_product_wide)(Poly& r, const std::uint16_t* offsets, const std::int32_t* copies);
};

// Products by the challenge c (tau coefficients +-1, the rest 0) computed exactly in the
// integers, without transforms: c s is the sum of tau copies of s shifted negacyclically. For
// s with coefficients below 2^12 the result stays below tau 2^12 in absolute value, far inside
// (-q/2, q/2), so it is what the transform route gives after reduce32.
//
// The signed copies hold (-s | s | -s): X^j s is the slice starting at 256 - j, -X^j s the
// slice starting at 512 - j. Small ones (|s| <= eta, so |c s| <= tau eta) take 16-bit lanes,
// twice as many per register; wide ones (t0, |t0| <= 2^12) 32-bit lanes. They hold secrets:
// the owner wipes them.
struct SmallSignedCopies {
  alignas(32) std::int16_t c[3 * kN];
};
struct WideSignedCopies {
  alignas(32) std::int32_t c[3 * kN];
};
void signed_copies(SmallSignedCopies& out, const Poly& s);
void signed_copies(WideSignedCopies& out, const Poly& s);

// The slice offsets of c's tau nonzero coefficients. c is public (it is published with the
// signature; signing already reveals each attempt's), so its positions may index memory.
struct ChallengeTerms {
  std::array<std::uint16_t, kTau> offset;
};
void challenge_terms(ChallengeTerms& terms, const Poly& c);

// r = c s exactly, from s's signed copies.
void challenge_product(Poly& r, const ChallengeTerms& c, const SmallSignedCopies& s);
void challenge_product(Poly& r, const ChallengeTerms& c, const WideSignedCopies& s);

// The table in use, and the portable one (tests compare the two bit for bit).
[[nodiscard]] const CoeffKernels& coeff_kernels();
[[nodiscard]] const CoeffKernels& coeff_kernels_portable();

}  // namespace vorl::dilithium3::detail
