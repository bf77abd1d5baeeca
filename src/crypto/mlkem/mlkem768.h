// ML-KEM-768 key encapsulation, final FIPS 203 form.
//
// Byte formats are those of FIPS 203: public (encapsulation) key 1184 bytes,
// secret (decapsulation) key 2400 bytes = dk_PKE || ek || SHA3-256(ek) || z,
// ciphertext 1088 bytes, shared secret 32 bytes.
//
// Secret-dependent work (key generation, encapsulation, decapsulation) runs
// without branches or memory indices that depend on secret values; rejection
// sampling of the public matrix branches on public data only. Every
// intermediate secret is wiped before return. Shared secrets are returned in
// plain std::array values: callers wipe them (crypto::secure_wipe) when done.
//
// Thread safety: all functions are reentrant; an ExpandedSecretKey may be
// used from several threads at once (its decaps is const and touches no
// shared mutable state).
#ifndef VORL_CRYPTO_MLKEM768_H
#define VORL_CRYPTO_MLKEM768_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "crypto/wipe.h"

namespace vorl::mlkem768 {

inline constexpr std::size_t kPublicKeyBytes = 1184;
inline constexpr std::size_t kSecretKeyBytes = 2400;
inline constexpr std::size_t kCiphertextBytes = 1088;
inline constexpr std::size_t kSharedSecretBytes = 32;

struct KeyPair {
  std::vector<std::uint8_t> public_key;  // 1184 bytes
  vorl::crypto::SecureBytes secret_key;          // 2400 bytes
};

struct Encapsulation {
  std::vector<std::uint8_t> ciphertext;                       // 1088 bytes
  std::array<std::uint8_t, kSharedSecretBytes> shared_secret;  // wipe after use
};

// Returns a fresh key pair, its seeds (d, z) drawn from the OS generator
// (one 64-byte draw: d then z). Cannot fail (aborts only if the OS
// generator is unavailable, see crypto::random_bytes).
[[nodiscard]] KeyPair keygen();

// ML-KEM.KeyGen_internal(d, z): the key pair determined by the two 32-byte
// seeds. Deterministic; cannot fail.
[[nodiscard]] KeyPair keygen_derand(std::span<const std::uint8_t, 32> d, std::span<const std::uint8_t, 32> z);

// Encapsulates a fresh shared secret to `public_key`, with m drawn from the
// OS generator. Returns nullopt when the key is not 1184 bytes or fails the
// FIPS 203 modulus check (a 12-bit coefficient not below q).
[[nodiscard]] std::optional<Encapsulation> encaps(std::span<const std::uint8_t> public_key);

// ML-KEM.Encaps_internal(ek, m) with the given 32-byte m (used as is).
// Same input checks and failures as encaps().
[[nodiscard]] std::optional<Encapsulation> encaps_derand(std::span<const std::uint8_t> public_key,
                                                         std::span<const std::uint8_t, 32> m);

// Decapsulates `ciphertext` with `secret_key`. Returns nullopt only when the
// key is not 2400 bytes, the ciphertext is not 1088 bytes, or the key fails
// its hash check (the embedded SHA3-256(ek) does not match ek). Any
// ciphertext of the right size yields a secret: for a capsule made for
// another key, or tampered with, it is the implicit-rejection value
// SHAKE256(z || c), indistinguishable from a real one.
[[nodiscard]] std::optional<std::array<std::uint8_t, kSharedSecretBytes>> decaps(
    std::span<const std::uint8_t> secret_key, std::span<const std::uint8_t> ciphertext);

// A decapsulation key with all per-key work done once: s in the NTT domain,
// t and the matrix A regenerated from rho, H(ek) and z. Use it to try many
// capsules against one key. Move-only; its memory is wiped on destruction.
class ExpandedSecretKey {
 public:
    // Checks and expands a 2400-byte secret key. Returns nullopt on a wrong
    // size or a failed hash check (as decaps()).
  [[nodiscard]] static std::optional<ExpandedSecretKey> from_secret_key(std::span<const std::uint8_t> secret_key);

  ExpandedSecretKey(ExpandedSecretKey&&) noexcept;
  ExpandedSecretKey& operator=(ExpandedSecretKey&&) noexcept;
  ExpandedSecretKey(const ExpandedSecretKey&) = delete;
  ExpandedSecretKey& operator=(const ExpandedSecretKey&) = delete;
  ~ExpandedSecretKey();

    // The shared secret of `ciphertext`, exactly as decaps() with the
    // original secret key (implicit rejection included). Cannot fail.
  [[nodiscard]] std::array<std::uint8_t, kSharedSecretBytes> decaps(
      std::span<const std::uint8_t, kCiphertextBytes> ciphertext) const noexcept;

    // Trial decapsulation, for finding which of many capsules were made for this
    // key: up to four ciphertexts (more are ignored) at once. Bit n of the
    // result is set when ciphertexts[n] passes the re-encryption check, and
    // secrets[n] is then its shared secret, exactly as decaps() gives it. For a
    // capsule failing the check the bit is clear and secrets[n] is zero: the
    // implicit-rejection value is not computed (a fifth of a decapsulation),
    // and secrets beyond the ciphertexts given are zero too.
    // The result is as secret as the shared secrets are to the constant-time
    // discipline: only a caller that reveals anyway which capsules were for
    // this key (a wallet finding its coins: a wrong secret would open nothing
    // either) may branch on it. Others use decaps().
  [[nodiscard]] unsigned trial_decaps(
      std::span<const std::span<const std::uint8_t, kCiphertextBytes>> ciphertexts,
      std::span<std::array<std::uint8_t, kSharedSecretBytes>, 4> secrets) const noexcept;

    // The 1184-byte public key embedded in the secret key.
  [[nodiscard]] std::span<const std::uint8_t, kPublicKeyBytes> public_key() const noexcept;

 private:
  struct State;  // defined in mlkem768.cpp

  explicit ExpandedSecretKey(std::unique_ptr<State> state) noexcept;
  std::unique_ptr<State> state_;  // never null except after a move
};

}  // namespace vorl::mlkem768

#endif  // VORL_CRYPTO_MLKEM768_H
