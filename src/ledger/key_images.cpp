/*
 * Builds the strings that mark a coin as spent. They are matched as text, so input order, hex case
 * and separators must stay exactly as they are, or earlier spends would no longer be recognised.
 */
#include "ledger/key_images.h"

#include "crypto/blake3.h"
#include "crypto/hex.h"
#include "crypto/wipe.h"

namespace vorl::ledger {

std::string transfer_key_image(std::span<const std::uint8_t> dilithium_secret_key, std::string_view capsule) {
  std::string key_hex = crypto::hex_encode(dilithium_secret_key);
  crypto::Blake3Hasher h;
  h.update(key_hex);
  h.update(capsule);
  // The hex text is a full copy of the secret key, wiped once absorbed.
  crypto::secure_wipe(key_hex);
  return crypto::hex_encode(h.finalize());
}

std::string ticket_key_image(std::string_view capsule) {
  std::string image = "ticket_";
  image += capsule;
  return image;
}

std::string htlc_spend_key_image(std::string_view prefix, std::string_view middle, std::string_view capsule) {
  crypto::Blake3Hasher h;
  h.update(prefix);
  h.update(middle);
  h.update(std::string_view("_"));
  h.update(capsule);
  return crypto::hex_encode(h.finalize());
}

}  // namespace vorl::ledger
