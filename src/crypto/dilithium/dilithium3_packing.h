// Byte encodings of Dilithium3 keys and signatures (August 2023 draft layout). Internal to the
// Dilithium3 implementation. Packing and unpacking of secret parts is branch-free in the
// coefficient values.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "crypto/dilithium/dilithium3_poly.h"

namespace vorl::dilithium3::detail {

// The parts of a secret key: rho || K || tr || s1 || s2 || t0 in the encoding. Holds secrets:
// the owner wipes it.
struct SecretKeyParts {
  std::array<std::uint8_t, kSeedBytes> rho;
  std::array<std::uint8_t, kSeedBytes> key;
  std::array<std::uint8_t, kTrBytes> tr;
  PolyVecL s1;
  PolyVecK s2;
  PolyVecK t0;
};

// pk = rho || t1 (10 bits per coefficient). t1 coefficients must be in [0, 1023].
void pack_public_key(std::span<std::uint8_t, kPackedPublicKeyBytes> pk, std::span<const std::uint8_t, kSeedBytes> rho,
                     const PolyVecK& t1);

// Inverse of pack_public_key; every byte string decodes.
void unpack_public_key(std::array<std::uint8_t, kSeedBytes>& rho, PolyVecK& t1,
                       std::span<const std::uint8_t, kPackedPublicKeyBytes> pk);

// Encodes sk. s1, s2 coefficients must be in [-eta, eta], t0 in (-2^12, 2^12].
void pack_secret_key(std::span<std::uint8_t, kPackedSecretKeyBytes> sk, const SecretKeyParts& parts);

// Decodes sk into parts. Returns false when some packed s1/s2 coefficient lies outside
// [-eta, eta] (parts then hold garbage, still to be wiped). Reveals only that verdict.
[[nodiscard]] bool unpack_secret_key(SecretKeyParts& parts, std::span<const std::uint8_t, kPackedSecretKeyBytes> sk);

// Encodes the high parts w1 (coefficients in [0, 15], 4 bits each).
void pack_w1(std::span<std::uint8_t, kK * kPolyW1Bytes> out, const PolyVecK& w1);

// Decodes one polynomial with coefficients in (-gamma1, gamma1] from kPolyZBytes bytes.
// AVX2 where the CPU has it; the portable decoder is exposed for tests to compare against.
void unpack_z(Poly& z, std::span<const std::uint8_t, kPolyZBytes> in);
void unpack_z_portable(Poly& z, std::span<const std::uint8_t, kPolyZBytes> in);

// sig = c_tilde || z || hint. z coefficients in (-gamma1, gamma1], h in {0, 1} with at most
// omega ones. Branches on h, which is public once the signature is released.
void pack_signature(std::span<std::uint8_t, kPackedSignatureBytes> sig,
                    std::span<const std::uint8_t, kCTildeBytes> c_tilde, const PolyVecL& z, const PolyVecK& h);

// Decodes a signature. Returns false when the hint encoding is not the unique canonical one
// (counts decreasing or above omega, indices not strictly increasing, non-zero padding).
[[nodiscard]] bool unpack_signature(std::array<std::uint8_t, kCTildeBytes>& c_tilde, PolyVecL& z, PolyVecK& h,
                                    std::span<const std::uint8_t, kPackedSignatureBytes> sig);

}  // namespace vorl::dilithium3::detail
