// Polynomials of Z_q[X]/(X^256 + 1) and vectors of them, with the coefficient-wise operations
// of Dilithium3. Internal to the Dilithium3 implementation; every function here is free of
// branches and memory indices that depend on coefficient values, except where stated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "crypto/dilithium/dilithium3_params.h"
#include "crypto/dilithium/dilithium3_reduce.h"

namespace vorl::dilithium3::detail {

struct Poly {
  alignas(64) std::int32_t c[kN];
};

template <std::size_t M>
using PolyVec = std::array<Poly, M>;
using PolyVecL = PolyVec<kL>;
using PolyVecK = PolyVec<kK>;
using Matrix = std::array<PolyVecL, kK>;  // A, row by row, in the NTT domain

// The coefficient-wise operations below run through dilithium3_coeffs.cpp, which picks the
// AVX2 or the portable build of the same loops.

// r = a + b, coefficient-wise, no reduction. r may alias a or b.
void poly_add(Poly& r, const Poly& a, const Poly& b);

// r = a - b, coefficient-wise, no reduction. r may alias a or b.
void poly_sub(Poly& r, const Poly& a, const Poly& b);

// Each coefficient to reduce32 of itself.
void poly_reduce(Poly& a);

// Each negative coefficient gets q added.
void poly_caddq(Poly& a);

// Multiplies by 2^d; coefficients must be below 2^(31-d).
void poly_shiftl(Poly& a);

// Returns true when some coefficient (taken as output of reduce32) has absolute value >= bound.
// Reveals only that one coefficient is out of range, never which sign it had: the caller's
// rejection decision is public.
[[nodiscard]] bool poly_exceeds(const Poly& a, std::int32_t bound);

template <std::size_t M>
void vec_reduce(PolyVec<M>& v) {
  for (auto& p : v) poly_reduce(p);
}

template <std::size_t M>
void vec_caddq(PolyVec<M>& v) {
  for (auto& p : v) poly_caddq(p);
}

template <std::size_t M>
void vec_add(PolyVec<M>& r, const PolyVec<M>& a, const PolyVec<M>& b) {
  for (std::size_t i = 0; i < M; ++i) poly_add(r[i], a[i], b[i]);
}

template <std::size_t M>
void vec_sub(PolyVec<M>& r, const PolyVec<M>& a, const PolyVec<M>& b) {
  for (std::size_t i = 0; i < M; ++i) poly_sub(r[i], a[i], b[i]);
}

template <std::size_t M>
[[nodiscard]] bool vec_exceeds(const PolyVec<M>& v, std::int32_t bound) {
  bool over = false;
  for (const auto& p : v) over |= poly_exceeds(p, bound);
  return over;
}

}  // namespace vorl::dilithium3::detail
