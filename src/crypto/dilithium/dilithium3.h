// Dilithium3 signatures in the form of the August 2023 draft of ML-DSA-65 (FIPS 204 initial
// public draft): not the final ML-DSA-65, whose keys and signatures differ.
//
// Key generation expands the 32-byte seed alone (SHAKE256(seed) -> rho, rho', K); signing is
// deterministic (all-zero signing randomness) with mu = SHAKE256(SHAKE256(pk) || M) and no
// context string; the challenge is drawn from the first 32 of the 48 commitment-hash bytes.
//
// Encodings: public key rho || t1 (1952 bytes); secret key rho || K || tr || s1 || s2 || t0
// (4032 bytes); detached signature c_tilde || z || hint (3309 bytes); signed message =
// signature || message.
//
// Key generation and signing run without branches or memory indices that depend on secret
// values (rejection loops draw on uniformly random data only) and wipe every secret
// intermediate before returning. All functions are reentrant and thread-safe; each call uses
// under 100 KB of stack (the expanded matrix A and the signing state live there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "crypto/wipe.h"

namespace vorl::dilithium3 {

inline constexpr std::size_t kPublicKeyBytes = 1952;
inline constexpr std::size_t kSecretKeyBytes = 4032;
inline constexpr std::size_t kSignatureBytes = 3309;

struct KeyPair {
  std::vector<std::uint8_t> public_key;  // kPublicKeyBytes
  vorl::crypto::SecureBytes secret_key;          // kSecretKeyBytes, wiped on destruction
};

// Returns a fresh key pair drawn from the operating system's generator (one 32-byte seed).
[[nodiscard]] KeyPair keygen();

// Returns the key pair determined by `seed` (the 32-byte xi of key generation). The same seed
// always gives the same pair.
[[nodiscard]] KeyPair keygen_from_seed(std::span<const std::uint8_t, 32> seed);

// Returns the deterministic detached signature (kSignatureBytes) of `message` under
// `secret_key`, or nullopt when the key is malformed: not kSecretKeyBytes long, or a packed
// s1/s2 coefficient outside [-4, 4]. The key's tr is trusted as given (it is not checked
// against a public key).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> sign(std::span<const std::uint8_t> secret_key,
                                                            std::span<const std::uint8_t> message);

// Returns the signed-message form: the detached signature followed by `message`
// (kSignatureBytes + message.size() bytes), or nullopt on a malformed key as for sign().
[[nodiscard]] std::optional<std::vector<std::uint8_t>> sign_message(std::span<const std::uint8_t> secret_key,
                                                                    std::span<const std::uint8_t> message);

// Returns true exactly when `signature` is a valid Dilithium3 signature of `message` under
// `public_key`. Returns false for a key or signature of the wrong size, a non-canonical hint
// encoding, or an out-of-range response.
[[nodiscard]] bool verify(std::span<const std::uint8_t> public_key, std::span<const std::uint8_t> message,
                          std::span<const std::uint8_t> signature);

// Checks a signed message (signature || message) under `public_key` and returns the message,
// or nullopt when it is shorter than a signature or does not verify.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> open(std::span<const std::uint8_t> public_key,
                                                            std::span<const std::uint8_t> signed_message);

}  // namespace vorl::dilithium3
