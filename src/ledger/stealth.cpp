/*
 * Seals an amount to a Kyber768 public key and builds the output that carries it. The key is
 * decoded and checked, encapsulation yields a shared secret, and that secret encrypts the amount
 * with a random blinding. The commitment is copied in as the caller made it, so any balancing can
 * be done before or after.
 */
#include "ledger/stealth.h"

#include <array>
#include <string>

#include "crypto/aes_gcm.h"
#include "crypto/hex.h"
#include "crypto/mlkem/mlkem768.h"
#include "crypto/random.h"
#include "crypto/wipe.h"
#include "ledger/transfer_error.h"

namespace vorl::ledger {

namespace {

Result<std::vector<std::uint8_t>> decode_recipient_key(std::string_view recipient_hex) {
  auto pk = crypto::hex_decode(recipient_hex);
  if (!pk) return fail(TransferError::BadAddress);
  if (pk->size() != mlkem768::kPublicKeyBytes) return fail(TransferError::CorruptKyberKey);
  return std::move(*pk);
}

}  // namespace

Status check_recipient_key(std::string_view recipient_hex) {
  const auto pk = decode_recipient_key(recipient_hex);
  if (!pk) return fail(pk.error());
  return Status{};
}

Result<TransactionOutput> make_stealth_output(std::string_view recipient_hex, std::uint64_t amount,
                                              const LWECommitment& commitment) {
  const auto pk = decode_recipient_key(recipient_hex);
  if (!pk) return fail(pk.error());
  auto encapsulation = mlkem768::encaps(*pk);
  if (!encapsulation) return fail(TransferError::CorruptKyberKey);

  std::array<std::uint8_t, 32> blinding;
  crypto::random_bytes(blinding);
  // An amount of 1,500,000,000 gives "1500000000|" and 64 hex digits, 75 characters.
  std::string plaintext = std::to_string(amount) + "|" + crypto::hex_encode(blinding);
  std::array<std::uint8_t, crypto::kGcmNonceBytes> nonce;
  crypto::random_bytes(nonce);
  auto sealed =
      crypto::aes256gcm_seal(encapsulation->shared_secret, nonce,
                             std::span(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()));
  // Wiped before the result is looked at, so that both outcomes are covered. The blinding is still
  // needed for the address and is wiped separately on each path.
  crypto::secure_wipe(plaintext);
  crypto::secure_wipe(encapsulation->shared_secret.data(), encapsulation->shared_secret.size());
  if (!sealed) {
    crypto::secure_wipe(blinding.data(), blinding.size());
    return fail(TransferError::CipherFailed);
  }

  // The nonce goes first so that the recipient can read it back: 12 bytes, then the 75 of the
  // example, then the 16-byte tag make 103 bytes, or 206 hex digits.
  std::vector<std::uint8_t> vault(nonce.begin(), nonce.end());
  vault.insert(vault.end(), sealed->begin(), sealed->end());
  TransactionOutput out;
  out.stealth_address = "pq_vorl_" + crypto::hex_encode(std::span(blinding).first(8));
  out.kyber_capsule = crypto::hex_encode(encapsulation->ciphertext);
  out.aes_vault = crypto::hex_encode(vault);
  out.lattice_commitment = commitment;
  crypto::secure_wipe(blinding.data(), blinding.size());
  return out;
}

}  // namespace vorl::ledger
