/*
 * Computes RIPEMD-160 through OpenSSL's EVP interface, and HASH160 by feeding it the 32 raw bytes
 * of a SHA-256 digest. Failures abort, so callers get no error to check.
 */
#include "crypto/ripemd160.h"

#include <openssl/evp.h>

#include <cstdlib>

#include "crypto/sha2.h"

namespace vorl::crypto {

std::array<std::uint8_t, 20> ripemd160(std::span<const std::uint8_t> data) {
  // Fetched once, on the first call, and kept for the process's lifetime.
  static EVP_MD* md = EVP_MD_fetch(nullptr, "RIPEMD160", nullptr);
  if (md == nullptr) std::abort();  // OpenSSL 3.0.7+ has it in the default provider
  std::array<std::uint8_t, 20> out{};
  unsigned len = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) != 1) std::abort();
  return out;
}

std::array<std::uint8_t, 20> hash160(std::span<const std::uint8_t> data) {
  auto h = sha256(data);
  return ripemd160(h);
}

}  // namespace vorl::crypto
