/*
 * Computes one-shot SHA-2 digests of whole spans. sha256d hashes the 32 raw bytes of the first
 * digest, not a hexadecimal text of it.
 */
#include "crypto/sha2.h"

#include <openssl/sha.h>

namespace vorl::crypto {

Hash256 sha256(std::span<const std::uint8_t> data) {
  Hash256 out;
  SHA256(data.data(), data.size(), out.data());
  return out;
}

Hash256 sha256d(std::span<const std::uint8_t> data) {
  Hash256 once = sha256(data);
  return sha256(once);
}

std::array<std::uint8_t, 64> sha512(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 64> out;
  SHA512(data.data(), data.size(), out.data());
  return out;
}

}  // namespace vorl::crypto
