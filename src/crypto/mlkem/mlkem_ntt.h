// Internal: the number-theoretic transform of ML-KEM (FIPS 203, 4.3) and the
// multiplication of NTT-domain polynomials, with AVX2 chosen at run time.
//
// NTT-domain polynomials are kept in the internal (transposed) coefficient
// order described in mlkem_ntt_tables.h; convert with to_standard_order /
// to_internal_order when they are encoded, decoded or sampled.
// None of these functions branches on or indexes by coefficient values.
#ifndef VORL_CRYPTO_MLKEM_NTT_H
#define VORL_CRYPTO_MLKEM_NTT_H

#include <cstdint>

#include "crypto/mlkem/mlkem_params.h"

namespace vorl::mlkem768::detail {

// In place: standard-domain p (coefficients below q in magnitude) becomes
// NTT(p) in internal order, coefficients below q in magnitude.
void ntt(Poly& p) noexcept;

// In place: NTT-domain p in internal order (below q in magnitude) becomes
// NTT^-1(p) * 2^16 mod q in standard order, below q in magnitude.
void invntt_tomont(Poly& p) noexcept;

// out = sum over i < k of a[i] * b[i] * 2^-16 mod q in the NTT domain
// (internal order); inputs below q in magnitude, output below q in magnitude.
// out may not alias a or b.
void basemul_acc(Poly& out, const Poly* a, const Poly* b, int k) noexcept;

// out[i] = Compress_d(p[i] mod q) for d in {1, 4, 10}; p any int16 values.
void compress(std::uint16_t out[kN], const Poly& p, int d) noexcept;

// Reorders NTT-domain coefficients between the standard order of FIPS 203
// and the internal order (the permutation is its own inverse).
void to_internal_order(Poly& p) noexcept;
inline void to_standard_order(Poly& p) noexcept { to_internal_order(p); }

// True when the AVX2 kernels are in use (for tests and benchmarks).
[[nodiscard]] bool ntt_uses_avx2() noexcept;

}  // namespace vorl::mlkem768::detail

#endif  // VORL_CRYPTO_MLKEM_NTT_H
