/*
 * Maps spans onto OpenSSL's PKCS5_PBKDF2_HMAC. Both public functions share one helper and differ
 * only in the digest they hand it, so a change to argument handling there affects SHA-256 and
 * SHA-512 alike. The length of `out` decides how many bytes are derived.
 */
#include "crypto/pbkdf2.h"

#include <openssl/evp.h>

namespace vorl::crypto {
namespace {

bool pbkdf2(const EVP_MD* md, std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
            unsigned iterations, std::span<std::uint8_t> out) {
  // OpenSSL wants a non-null pointer even for an empty password.
  static const char empty = 0;
  const char* pw = password.empty() ? &empty : reinterpret_cast<const char*>(password.data());
  static const unsigned char empty_salt = 0;
  const unsigned char* s = salt.empty() ? &empty_salt : salt.data();
  // OpenSSL returns 1 on success.
  return PKCS5_PBKDF2_HMAC(pw, static_cast<int>(password.size()), s, static_cast<int>(salt.size()),
                           static_cast<int>(iterations), md, static_cast<int>(out.size()), out.data()) == 1;
}

}  // namespace

bool pbkdf2_hmac_sha256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt, unsigned iterations,
                        std::span<std::uint8_t> out) {
  return pbkdf2(EVP_sha256(), password, salt, iterations, out);
}

bool pbkdf2_hmac_sha512(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt, unsigned iterations,
                        std::span<std::uint8_t> out) {
  return pbkdf2(EVP_sha512(), password, salt, iterations, out);
}

}  // namespace vorl::crypto
