// Number-theoretic transform over Z_q[X]/(X^256 + 1) for Dilithium3 (q = 8380417, 512th root
// of unity 1753), with Montgomery arithmetic. Internal to the Dilithium3 implementation.
// Products: ntt(a), ntt(b), pointwise_montgomery, invntt_tomont gives a*b mod q exactly.
#pragma once

#include "crypto/dilithium/dilithium3_poly.h"

namespace vorl::dilithium3::detail {

// Forward transform in place, output in bit-reversed order. Input |coefficients| < q;
// output |coefficients| < 9q.
void ntt(Poly& a);

// Inverse transform in place, multiplied by the Montgomery factor 2^32. Input
// |coefficients| < q; output |coefficients| < q.
void invntt_tomont(Poly& a);

// r = a * b * 2^-32 coefficient-wise (NTT domain). Inputs' product must stay within 2^31 q.
void pointwise_montgomery(Poly& r, const Poly& a, const Poly& b);

// t = A v in the NTT domain (each row: sum of pointwise products). Output |coefficients| < L q.
void matrix_multiply(PolyVecK& t, const Matrix& a, const PolyVecL& v);

// The portable kernels, used when the CPU lacks AVX2. Exposed so that tests can check the
// dispatched kernels against them bit for bit.
void ntt_portable(Poly& a);
void invntt_tomont_portable(Poly& a);
void pointwise_montgomery_portable(Poly& r, const Poly& a, const Poly& b);
void matrix_multiply_portable(PolyVecK& t, const Matrix& a, const PolyVecL& v);

template <std::size_t M>
void vec_ntt(PolyVec<M>& v) {
  for (auto& p : v) ntt(p);
}

template <std::size_t M>
void vec_invntt_tomont(PolyVec<M>& v) {
  for (auto& p : v) invntt_tomont(p);
}

// r[i] = c * v[i] * 2^-32 for each member (NTT domain).
template <std::size_t M>
void vec_scale(PolyVec<M>& r, const Poly& c, const PolyVec<M>& v) {
  for (std::size_t i = 0; i < M; ++i) pointwise_montgomery(r[i], c, v[i]);
}

}  // namespace vorl::dilithium3::detail
