// Creation of the user's whole key set, new or restored from a recovery phrase.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"
#include "crypto/dilithium/dilithium3.h"
#include "crypto/mlkem/mlkem768.h"
#include "vault/wallet_keys.h"

namespace vorl::vault {

// HMAC-SHA-512 keys (their ASCII bytes, 22 each) that separate the two post-quantum key pairs
// drawn from one BIP-39 seed. Other implementations restoring our phrases must use the same.
inline constexpr char kMlkemSeedDomain[] = "Vorlcoin ML-KEM-768 v1";
inline constexpr char kDilithiumSeedDomain[] = "Vorlcoin Dilithium3 v1";

struct PqKeyPairs {
  mlkem768::KeyPair kyber;
  dilithium3::KeyPair dilithium;
};

// The wallet's post-quantum key pairs, determined by the 64-byte BIP-39 seed so that the phrase
// alone restores the VORL address and its coins:
//   d || z = HMAC-SHA-512(key = kMlkemSeedDomain, seed); kyber = ML-KEM.KeyGen_internal(d, z)
//   xi = first 32 bytes of HMAC-SHA-512(key = kDilithiumSeedDomain, seed);
//   dilithium = Dilithium3 key generation from xi (dilithium3::keygen_from_seed).
// Cannot fail. The HMAC outputs are wiped before it returns; the secret keys are wiped with the
// result.
[[nodiscard]] PqKeyPairs pq_keys_from_seed(std::span<const std::uint8_t, 64> seed);

// `generate_pro_wallet`: with no phrase, a new 24-word French phrase from 32 fresh random bytes;
// with a phrase, that phrase (see bitcoin::parse_mnemonic). From the phrase: the BIP-39 seed,
// the Bitcoin key at m/84'/1'/0'/0/0 (testnet), its compressed public key and tb1q address, and
// the Kyber768 and Dilithium3 key pairs of pq_keys_from_seed. So every member comes back when
// the phrase is restored. `mnemonic` is the phrase in NFKD form with single spaces. Fails with
// "Phrase invalide" when the phrase is not a valid French phrase; nothing is kept either way
// (intermediate secrets are wiped). `start_height` is left 0: the command sets it for a new
// wallet (not a restore) to the node's height (start_height_for_new_wallet, ledger/network_queries.h).
[[nodiscard]] Result<WalletKeys> generate_pro_wallet(const std::optional<std::string>& phrase_option);

// `phrase_restores_keys`: true when restoring the record's `mnemonic` gives back its
// `master_seed_hex` and its four post-quantum members (hex compared in either case); false
// otherwise, as for records written before the key pairs came from the seed (their keys were
// drawn at random, so only the vault file holds them), or a record whose phrase does not read.
// Fails only if the seed derivation itself fails. Nothing is kept; intermediates are wiped.
[[nodiscard]] Result<bool> phrase_restores_keys(const WalletKeys& keys);

}  // namespace vorl::vault
