// BIP-32 hierarchical deterministic keys for Bitcoin testnet, and their Base58Check text forms
// ("tprv..." and "tpub...").
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bitcoin/keys.h"
#include "crypto/wipe.h"

namespace vorl::bitcoin {

inline constexpr std::uint32_t kHardened = 0x80000000u;

// An extended private key. The secret and the chain code are wiped on destruction.
struct ExtendedPrivateKey {
  std::uint8_t depth = 0;
  std::uint32_t parent_fingerprint = 0;
  std::uint32_t child_number = 0;
  crypto::SecureBytes chain_code;  // 32 bytes
  crypto::SecureBytes secret;      // 32 bytes, a valid secp256k1 secret key
};

// An extended public key.
struct ExtendedPublicKey {
  std::uint8_t depth = 0;
  std::uint32_t parent_fingerprint = 0;
  std::uint32_t child_number = 0;
  std::array<std::uint8_t, 32> chain_code{};
  std::vector<std::uint8_t> key;  // 33-byte compressed SEC public key
};

// The master key of `seed` (16 to 64 bytes): HMAC-SHA-512 with the key "Bitcoin seed".
// Fails with BitcoinError::BadSeed for another seed length, or when the left half is not a valid
// secret key (probability about 2^-127).
[[nodiscard]] Result<ExtendedPrivateKey> master_key_from_seed(std::span<const std::uint8_t> seed);

// The same HMAC over a seed of any length, the empty seed included, as descriptor wallets
// accept it: the Bitcoin wallet opens whatever seed the key record holds. Fails with
// BitcoinError::BadSeed only when the left half is not a valid secret key.
[[nodiscard]] Result<ExtendedPrivateKey> master_key_from_any_seed(std::span<const std::uint8_t> seed);

// The child `index` of `parent` (hardened when index >= kHardened). Fails with
// BitcoinError::BadDerivation in the rare case BIP-32 declares the child invalid, or at depth 255.
[[nodiscard]] Result<ExtendedPrivateKey> derive_child(const ExtendedPrivateKey& parent, std::uint32_t index);

// Normal (non-hardened) child of a public key. Fails with BitcoinError::BadDerivation for a hardened
// index, an invalid child or depth 255; with BitcoinError::BadPublicKey for a bad parent key.
[[nodiscard]] Result<ExtendedPublicKey> derive_child(const ExtendedPublicKey& parent, std::uint32_t index);

// Reads a path such as "m/84'/1'/0'/0/0" ("h" or "H" also mark hardened steps). Fails with
// BitcoinError::BadPath for anything else, including indices of 2^31 or more.
[[nodiscard]] Result<std::vector<std::uint32_t>> parse_path(std::string_view path);

// Derives each step of `path` in turn from `root`.
[[nodiscard]] Result<ExtendedPrivateKey> derive_path(const ExtendedPrivateKey& root,
                                                     std::span<const std::uint32_t> path);

// The public half of `key`.
[[nodiscard]] ExtendedPublicKey neuter(const ExtendedPrivateKey& key);

// Base58Check text of the key with the testnet versions (0x04358394 "tprv", 0x043587CF "tpub").
// The tprv text is a secret: callers wipe it.
[[nodiscard]] std::string to_tprv(const ExtendedPrivateKey& key);
[[nodiscard]] std::string to_tpub(const ExtendedPublicKey& key);

// Reads a "tprv" text. Fails with BitcoinError::BadExtendedKey for a bad checksum, a wrong version or
// length, a bad key byte or a secret that is not a valid key.
[[nodiscard]] Result<ExtendedPrivateKey> parse_tprv(std::string_view text);

}  // namespace vorl::bitcoin
