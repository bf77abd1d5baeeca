// Internal: the two samplers of ML-KEM (FIPS 203, 4.2.2): the public matrix
// from rho by rejection sampling (SampleNTT) and the secret noise from the
// centred binomial distribution (SamplePolyCBD_2 over PRF_2).
#ifndef VORL_CRYPTO_MLKEM_SAMPLE_H
#define VORL_CRYPTO_MLKEM_SAMPLE_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/keccak/keccak_x4.h"

#include "crypto/mlkem/mlkem_params.h"

namespace vorl::mlkem768::detail {

// Fills a with the NTT-domain matrix (internal order, coefficients in
// [0, q)): a[i][j] = SampleNTT(rho || j || i), or its transpose
// a[i][j] = SampleNTT(rho || i || j) when `transposed`. Rejection depends on
// public data only.
void gen_matrix(PolyMat& a, const std::uint8_t rho[32], bool transposed) noexcept;

// gen_matrix, with one-shot sponges of rate 136 (SHA3-256 or SHAKE256: H(ek), J(z || c),
// the noise PRF) run in the same four-way permutations: lanes take the side jobs first, then
// the matrix entries one after another, so the hashes cost no scalar permutations and the
// ninth entry no lone sponge. The same bytes as running them apart.
// Which work a step does depends on lengths and the public matrix stream only.
void gen_matrix_with(PolyMat& a, const std::uint8_t rho[32], bool transposed,
                     std::span<const crypto::SpongeJob> side) noexcept;

// out[t] = SamplePolyCBD_2(PRF_2(seed, nonce0 + t)) for t < count (standard
// domain, coefficients in [-2, 2]). Constant time in the seed.
void sample_noise(Poly* out, std::size_t count, const std::uint8_t seed[32], std::uint8_t nonce0) noexcept;

// SamplePolyCBD_2 of one 128-byte PRF output (exposed for tests).
void cbd2(Poly& p, const std::uint8_t buf[128]) noexcept;

// Appends to out[filled..256) the coefficients accepted from buf (3 bytes
// give two 12-bit candidates, kept when below q); returns the new count.
[[nodiscard]] int rej_uniform(Poly& out, int filled, const std::uint8_t* buf, std::size_t len) noexcept;

}  // namespace vorl::mlkem768::detail

#endif  // VORL_CRYPTO_MLKEM_SAMPLE_H
