/*
 * Turns a recovery phrase, given or freshly drawn, into the wallet's keys and checks whether a
 * stored record follows from its phrase. Both paths go from phrase to seed to pq_keys_from_seed,
 * so the check compares a record with what a restore would produce. The Bitcoin key comes from the
 * same seed but takes no part in that check.
 */
#include "vault/generate_wallet.h"

#include <array>

#include "bitcoin/address.h"
#include "bitcoin/bip39.h"
#include "bitcoin/wallet_key.h"
#include "crypto/ct.h"
#include "crypto/dilithium/dilithium3.h"
#include "crypto/hex.h"
#include "crypto/hmac.h"
#include "crypto/mlkem/mlkem768.h"
#include "crypto/random.h"
#include "crypto/wipe.h"
#include "vault/vault_error.h"

namespace vorl::vault {
namespace {

std::string hex_of(const crypto::SecureBytes& b) {
  return crypto::hex_encode(std::span<const std::uint8_t>(b.data(), b.size()));
}

// The domain keys are their ASCII bytes, without a terminating zero.
template <std::size_t N>
std::span<const std::uint8_t> ascii(const char (&text)[N]) {
  // N counts the literal's terminating zero: each domain string has N = 23 and yields 22 bytes.
  // Including the zero would change every derived key.
  return {reinterpret_cast<const std::uint8_t*>(text), N - 1};
}

// Compares a record's hex member with key bytes, either case accepted; the decoded copy is wiped.
bool hex_member_is(const std::string& member, std::span<const std::uint8_t> bytes) {
  // Two digits per byte: a 64-byte seed needs exactly 128 characters. The decode buffer is sized
  // from the expected bytes, so another length is refused first.
  if (member.size() != 2 * bytes.size()) return false;
  crypto::SecureBytes decoded(bytes.size());
  const bool read = crypto::hex_decode_into(member, std::span<std::uint8_t>(decoded.data(), decoded.size()));
  return read && crypto::ct_equal(std::span<const std::uint8_t>(decoded.data(), decoded.size()), bytes);
}

}  // namespace

PqKeyPairs pq_keys_from_seed(std::span<const std::uint8_t, 64> seed) {
  // The domain is the HMAC key and the seed its message. Changing either, or the split into halves
  // below, would make existing phrases restore different keys.
  std::array<std::uint8_t, 64> dz = crypto::hmac_sha512(ascii(kMlkemSeedDomain), seed);
  std::array<std::uint8_t, 64> xi = crypto::hmac_sha512(ascii(kDilithiumSeedDomain), seed);
  PqKeyPairs keys{mlkem768::keygen_derand(std::span<const std::uint8_t, 32>(dz.data(), 32),
                                          std::span<const std::uint8_t, 32>(dz.data() + 32, 32)),
                  dilithium3::keygen_from_seed(std::span<const std::uint8_t, 32>(xi.data(), 32))};
  // Wiped only once both key pairs are built, and in full, including the half of xi that no key
  // uses.
  crypto::secure_wipe(dz.data(), dz.size());
  crypto::secure_wipe(xi.data(), xi.size());
  return keys;
}

Result<WalletKeys> generate_pro_wallet(const std::optional<std::string>& phrase_option) {
  // A placeholder failure; both branches below overwrite it.
  Result<bitcoin::Mnemonic> mnemonic = fail(VaultError::BadPhrase);
  if (phrase_option) {
    mnemonic = bitcoin::parse_mnemonic(*phrase_option);
  } else {
    // 32 bytes are 256 bits; BIP-39 adds 8 checksum bits, and 264 bits make 24 words of 11 bits.
    std::array<std::uint8_t, 32> entropy{};
    crypto::random_bytes(entropy);
    mnemonic = bitcoin::mnemonic_from_entropy(entropy);
    // Wiped before the result is looked at, so the failure path leaves no entropy behind either.
    crypto::secure_wipe(entropy.data(), entropy.size());
  }
  if (!mnemonic) return fail(VaultError::BadPhrase);

  auto seed = bitcoin::mnemonic_to_seed(mnemonic->phrase);
  if (!seed) return fail(std::move(seed.error()));
  auto btc_key = bitcoin::wallet_key_from_seed(std::span<const std::uint8_t>(seed->data(), seed->size()));
  if (!btc_key) return fail(std::move(btc_key.error()));
  auto btc_address = bitcoin::p2wpkh_address(btc_key->public_key);
  if (!btc_address) return fail(std::move(btc_address.error()));

  // The span below has a fixed extent of 64, and building it from another length is undefined
  // behaviour.
  if (seed->size() != 64) return fail(VaultError::BadSeed);
  const PqKeyPairs pq = pq_keys_from_seed(std::span<const std::uint8_t, 64>(seed->data(), 64));
  const mlkem768::KeyPair& kyber = pq.kyber;
  const dilithium3::KeyPair& dilithium = pq.dilithium;

  WalletKeys keys;
  keys.mnemonic = mnemonic->phrase;
  keys.btc_address = std::move(*btc_address);
  keys.btc_pubkey_hex = crypto::hex_encode(btc_key->public_key.serialize_compressed());
  // The address is the whole Kyber public key, not a hash of it: 1184 bytes, so 2368 hex digits.
  keys.vorl_address = crypto::hex_encode(kyber.public_key);
  keys.master_seed_hex = hex_of(*seed);
  keys.kyber_secret_hex = hex_of(kyber.secret_key);
  keys.dilithium_public_hex = crypto::hex_encode(dilithium.public_key);
  keys.dilithium_secret_hex = hex_of(dilithium.secret_key);
  return keys;
}

Result<bool> phrase_restores_keys(const WalletKeys& keys) {
  auto mnemonic = bitcoin::parse_mnemonic(keys.mnemonic);
  // a record whose phrase does not read restores nothing from it
  if (!mnemonic) return false;
  auto seed = bitcoin::mnemonic_to_seed(mnemonic->phrase);
  if (!seed) return fail(std::move(seed.error()));
  if (seed->size() != 64) return fail(VaultError::BadSeed);
  const std::span<const std::uint8_t, 64> seed_bytes(seed->data(), 64);
  // The seed is compared first, which spares both key generations when it already differs.
  if (!hex_member_is(keys.master_seed_hex, seed_bytes)) return false;
  const PqKeyPairs pq = pq_keys_from_seed(seed_bytes);
  return hex_member_is(keys.vorl_address, pq.kyber.public_key) &&
         hex_member_is(keys.kyber_secret_hex,
                       std::span<const std::uint8_t>(pq.kyber.secret_key.data(), pq.kyber.secret_key.size())) &&
         hex_member_is(keys.dilithium_public_hex, pq.dilithium.public_key) &&
         hex_member_is(keys.dilithium_secret_hex,
                       std::span<const std::uint8_t>(pq.dilithium.secret_key.data(), pq.dilithium.secret_key.size()));
}

}  // namespace vorl::vault
