/*
 * Builds a complete key record in one pass: phrase to seed, seed to Bitcoin key, key to address,
 * then two key pairs drawn independently of the phrase. Each fallible step returns its error
 * before the record is filled, so a caller never receives a partial one.
 */
#include "vault/generate_wallet.h"

#include <array>

#include "bitcoin/address.h"
#include "bitcoin/bip39.h"
#include "bitcoin/wallet_key.h"
#include "crypto/dilithium/dilithium3.h"
#include "crypto/hex.h"
#include "crypto/mlkem/mlkem768.h"
#include "crypto/random.h"
#include "crypto/wipe.h"

namespace vorl {
namespace {

std::string hex_of(const SecureBytes& b) { return hex_encode(std::span<const std::uint8_t>(b.data(), b.size())); }

}  // namespace

Result<WalletKeys> generate_pro_wallet(const std::optional<std::string>& phrase_option) {
  Result<bitcoin::Mnemonic> mnemonic = fail("Phrase invalide");
  if (phrase_option) {
    mnemonic = bitcoin::parse_mnemonic(*phrase_option);
  } else {
    // 32 bytes are 256 bits; BIP-39 adds 8 checksum bits, and 264 / 11 gives 24 words.
    std::array<std::uint8_t, 32> entropy{};
    random_bytes(entropy);
    mnemonic = bitcoin::mnemonic_from_entropy(entropy);
    secure_wipe(entropy.data(), entropy.size());
  }
  // Whatever the parser reported, the caller gets this one fixed text.
  if (!mnemonic) return fail("Phrase invalide");

  auto seed = bitcoin::mnemonic_to_seed(mnemonic->phrase);
  if (!seed) return fail(std::move(seed.error()));
  auto btc_key = bitcoin::wallet_key_from_seed(std::span<const std::uint8_t>(seed->data(), seed->size()));
  if (!btc_key) return fail(std::move(btc_key.error()));
  auto btc_address = bitcoin::p2wpkh_address(btc_key->public_key);
  if (!btc_address) return fail(std::move(btc_address.error()));

  // Restoring the same phrase brings back the Bitcoin key but yields a new vorl_address, since
  // that is this public key in hex.
  const mlkem768::KeyPair kyber = mlkem768::keygen();
  const dilithium3::KeyPair dilithium = dilithium3::keygen();

  WalletKeys keys;
  keys.mnemonic = mnemonic->phrase;
  keys.btc_address = std::move(*btc_address);
  keys.btc_pubkey_hex = hex_encode(btc_key->public_key.serialize_compressed());
  keys.vorl_address = hex_encode(kyber.public_key);
  keys.master_seed_hex = hex_of(*seed);
  keys.kyber_secret_hex = hex_of(kyber.secret_key);
  keys.dilithium_public_hex = hex_encode(dilithium.public_key);
  keys.dilithium_secret_hex = hex_of(dilithium.secret_key);
  return keys;
}

}  // namespace vorl
