// The wallet's two BIP-84 descriptors over the testnet master key of the seed:
// wpkh(MASTER/84'/1'/0'/0/*) for receiving and wpkh(MASTER/84'/1'/0'/1/*) for change. Rebuilt in
// memory for every command; nothing is written anywhere.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bitcoin/bip32.h"
#include "bitcoin/keys.h"
#include "crypto/wipe.h"

namespace vorl::btc {

enum class Chain : std::uint8_t { Receive = 0, Change = 1 };

// One derived address of a chain.
struct WalletAddress {
  Chain chain = Chain::Receive;
  std::uint32_t index = 0;
  std::string address;                     // "tb1q..."
  std::vector<std::uint8_t> script_pubkey; // OP_0 <20-byte key hash>
  std::vector<std::uint8_t> public_key;    // 33-byte compressed key
};

class Keychains {
 public:
  // Decodes `master_seed_hex` (either case; the empty text is the empty seed) and makes the
  // testnet master key and both chains. Fails with "Erreur Seed" for text that is not
  // hexadecimal, or with the key derivation's text.
  [[nodiscard]] static Result<Keychains> from_seed_hex(std::string_view master_seed_hex);

  // The descriptor text of a chain, "wpkh(tprv.../84'/1'/0'/C/*)". It holds the master private
  // key: callers wipe it.
  [[nodiscard]] std::string descriptor(Chain chain) const;

  // The address at `index` of `chain` (public derivation; cheap).
  [[nodiscard]] Result<WalletAddress> address(Chain chain, std::uint32_t index) const;

  // The private key of that address (32 bytes, wiped on destruction).
  [[nodiscard]] Result<crypto::SecureBytes> secret(Chain chain, std::uint32_t index) const;

 private:
  bitcoin::ExtendedPrivateKey master_;
  bitcoin::ExtendedPrivateKey chains_[2];
  bitcoin::ExtendedPublicKey public_chains_[2];
};

}  // namespace vorl::btc
