/*
 * Signs the bytes of a transfer message as they stand and returns signature and message together
 * in hex: a 100-byte message gives (3309 + 100) × 2 = 6818 characters.
 */
#include "ledger/transfer_signature.h"

#include "crypto/dilithium/dilithium3.h"
#include "crypto/hex.h"
#include "ledger/transfer_error.h"

namespace vorl::ledger {

Result<std::string> sign_transfer(std::string_view message, std::span<const std::uint8_t> secret_key) {
  const auto signed_message = dilithium3::sign_message(
      secret_key, std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
  if (!signed_message) return fail(TransferError::BadDilithiumKey);
  return crypto::hex_encode(*signed_message);
}

}  // namespace vorl::ledger
