// Lattice commitments to amounts: t = A·r + e + (enc(amount), 0, 0, 0) mod q over a 4×4 matrix A
// expanded from a public 32-byte seed with ChaCha12, a caller-chosen blinding vector r and
// noise e in 0..4 from the OS generator.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "crypto/random.h"
#include "crypto/uniform.h"
#include "ledger/records.h"

namespace vorl::ledger {

inline constexpr std::uint32_t kQ = crypto::kLatticeQ;  // 8380417
inline constexpr std::uint64_t kDelta = 4190208;        // (q - 1) / 2
inline constexpr std::uint64_t kFee = 1000;             // flames per transaction

using Matrix4 = std::array<std::array<std::uint32_t, 4>, 4>;
using Vector4 = std::array<std::uint32_t, 4>;

// enc(x) = ((x · Δ) mod 2^64) mod q: the product wraps for x above 4402345676804.
[[nodiscard]] constexpr std::uint32_t enc(std::uint64_t amount) {
  return static_cast<std::uint32_t>((amount * kDelta) % kQ);
}

// A, row by row, each element a uniform draw below q from the ChaCha12 keystream of `seed`.
// The same seed always gives the same matrix.
[[nodiscard]] Matrix4 expand_matrix(std::span<const std::uint8_t, 32> seed);

// A uniform value in [0, q) from the OS generator (through `words`).
[[nodiscard]] std::uint32_t uniform_mod_q(crypto::OsWordSource& words);

// Four uniform values in [0, q) from the OS generator: a blinding vector.
[[nodiscard]] Vector4 random_blinding();

// The commitment to `amount` with blinding `r`: a fresh seed from the OS generator, then for each
// row i in order the noise e_i (uniform below 5, OS generator) and
// t_i = (Σ_j (A_ij·r_j mod q) + e_i + m_i) mod q with m_0 = enc(amount), m_1..3 = 0.
// Cannot fail; two calls never share a seed.
[[nodiscard]] LWECommitment commit(std::uint64_t amount, const Vector4& r);

}  // namespace vorl::ledger
