// Internal: K-PKE, the public-key encryption inside ML-KEM (FIPS 203, 5).
// Byte strings are the exact FIPS 203 encodings; polynomials in the NTT
// domain are in the internal coefficient order (mlkem_ntt.h).
#ifndef VORL_CRYPTO_MLKEM_KPKE_H
#define VORL_CRYPTO_MLKEM_KPKE_H

#include <cstdint>
#include <span>

#include "crypto/keccak/keccak_x4.h"

#include "crypto/mlkem/mlkem_params.h"

namespace vorl::mlkem768::detail {

// The encryption key with everything derived from it: t_hat decoded and the
// matrix regenerated from rho, transposed as encryption uses it.
struct PkePublic {
  PolyVec t_hat;
  PolyMat a_transposed;
};

// Decodes ek (1184 bytes) into `out`. Coefficients are reduced mod q; the
// FIPS 203 modulus check is the caller's (poly_decode12_is_canonical).
// `side` (rate-136 sponges, such as H(ek)) run within the matrix's four-way
// permutations (gen_matrix_with).
void pke_expand_public(PkePublic& out, const std::uint8_t ek[kEkBytes],
                       std::span<const crypto::SpongeJob> side = {}) noexcept;

// The decryption key s_hat from dk_PKE (1152 bytes), coefficients mod q.
void pke_decode_secret(PolyVec& s_hat, const std::uint8_t dk_pke[kPolyVecBytes]) noexcept;

// K-PKE.KeyGen(d): writes ek (1184 bytes) and dk_PKE (1152 bytes).
void pke_keygen(std::uint8_t ek[kEkBytes], std::uint8_t dk_pke[kPolyVecBytes], const std::uint8_t d[32]) noexcept;

// K-PKE.Encrypt(ek, m, r): writes the 1088-byte ciphertext. Constant time
// in m and r.
void pke_encrypt(std::uint8_t ct[kCtBytes], const PkePublic& ek, const std::uint8_t m[32],
                 const std::uint8_t r[32]) noexcept;

// K-PKE.Decrypt(dk, c): writes the 32-byte message. Constant time in s_hat
// and in the result.
void pke_decrypt(std::uint8_t m[32], const PolyVec& s_hat, const std::uint8_t ct[kCtBytes]) noexcept;

}  // namespace vorl::mlkem768::detail

#endif  // VORL_CRYPTO_MLKEM_KPKE_H
