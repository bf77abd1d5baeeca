// The wallet's one Bitcoin key: BIP-84 testnet, account 0, external chain, index 0.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "bitcoin/keys.h"
#include "crypto/wipe.h"

namespace vorl::bitcoin {

inline constexpr char kWalletKeyPath[] = "m/84'/1'/0'/0/0";

struct WalletKey {
  crypto::SecureBytes secret;  // 32 bytes, wiped on destruction
  PublicKey public_key;  // compressed
};

// Derives the key at m/84'/1'/0'/0/0 from the BIP-39 seed (the testnet master key of `seed`).
// Fails with the BIP-32 error (BitcoinError::BadSeed, BitcoinError::BadDerivation).
[[nodiscard]] Result<WalletKey> wallet_key_from_seed(std::span<const std::uint8_t> seed);

}  // namespace vorl::bitcoin
