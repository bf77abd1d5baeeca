// The rounding maps of Dilithium3 (Power2Round, Decompose, MakeHint, UseHint) on polynomial
// vectors. Internal to the Dilithium3 implementation. All but use_hint run on secret values
// and are branch-free; use_hint only ever sees public data (verification).
#pragma once

#include "crypto/dilithium/dilithium3_poly.h"

namespace vorl::dilithium3::detail {

// Splits each coefficient a (standard representative in [0, q)) into a1 * 2^d + a0 with
// -2^(d-1) < a0 <= 2^(d-1). t1 receives a1, t0 receives a0. t1 may alias a.
void vec_power2round(PolyVecK& t1, PolyVecK& t0, const PolyVecK& a);

// Splits each coefficient a (in [0, q)) into a1 * 2 gamma2 + a0 with a1 in [0, 15] and
// -gamma2 < a0 <= gamma2 (the wrap-around case folded into a1 = 0). a1 may alias a.
void vec_decompose(PolyVecK& a1, PolyVecK& a0, const PolyVecK& a);

// Sets h to the hint bits for low part a0 and high part a1; returns the number of ones.
[[nodiscard]] unsigned vec_make_hint(PolyVecK& h, const PolyVecK& a0, const PolyVecK& a1);

// Replaces each coefficient of a (in [0, q)) by its high part corrected by hint h.
void vec_use_hint(PolyVecK& a, const PolyVecK& h);

}  // namespace vorl::dilithium3::detail
