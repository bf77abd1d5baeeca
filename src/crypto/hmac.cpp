/*
 * One-shot HMAC over SHA-512 and SHA-256: each function hands key and data to a single OpenSSL
 * call, which writes the tag straight into a local array of the digest's size, 64 or 32 bytes.
 */
#include "crypto/hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace vorl::crypto {

std::array<std::uint8_t, 64> hmac_sha512(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 64> out{};
  unsigned len = 0;
  HMAC(EVP_sha512(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &len);
  return out;
}

std::array<std::uint8_t, 32> hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 32> out{};
  unsigned len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &len);
  return out;
}

}  // namespace vorl::crypto
