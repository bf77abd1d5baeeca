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

// r = a + b, coefficient-wise, no reduction.
inline void poly_add(Poly& r, const Poly& a, const Poly& b) {
  for (int i = 0; i < kN; ++i) r.c[i] = a.c[i] + b.c[i];
}

// r = a - b, coefficient-wise, no reduction.
inline void poly_sub(Poly& r, const Poly& a, const Poly& b) {
  for (int i = 0; i < kN; ++i) r.c[i] = a.c[i] - b.c[i];
}

// Each coefficient to reduce32 of itself.
inline void poly_reduce(Poly& a) {
  for (int i = 0; i < kN; ++i) a.c[i] = reduce32(a.c[i]);
}

// Each negative coefficient gets q added.
inline void poly_caddq(Poly& a) {
  for (int i = 0; i < kN; ++i) a.c[i] = caddq(a.c[i]);
}

// Multiplies by 2^d; coefficients must be below 2^(31-d).
inline void poly_shiftl(Poly& a) {
  for (int i = 0; i < kN; ++i) a.c[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(a.c[i]) << kD);
}

// Returns true when some coefficient (taken as output of reduce32) has absolute value >= bound.
// Reveals only that one coefficient is out of range, never which sign it had: the caller's
// rejection decision is public.
[[nodiscard]] inline bool poly_exceeds(const Poly& a, std::int32_t bound) {
  std::int32_t over = 0;
  for (int i = 0; i < kN; ++i) {
    const std::int32_t sign = a.c[i] >> 31;
    const std::int32_t abs = a.c[i] - (sign & (2 * a.c[i]));
    over |= (bound - 1 - abs);  // negative exactly when abs >= bound
  }
  return over < 0;
}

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
