/*
 * Derives a 32-byte key through OpenSSL's EVP_PKEY interface: a context is created, set up with
 * digest, secret and info, then asked to derive, and a failure at any of these steps gives
 * nullopt.
 */
#include "crypto/hkdf.h"

#include <memory>

#include <openssl/evp.h>
#include <openssl/kdf.h>

namespace vorl::crypto {

std::optional<std::array<std::uint8_t, 32>> hkdf_sha256(std::span<const std::uint8_t> secret, std::string_view info) {
  const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr),
                                                                        &EVP_PKEY_CTX_free);
  if (!ctx) return std::nullopt;
  std::array<std::uint8_t, 32> out{};
  std::size_t len = out.size();
  // The chain stops at the first failing call; init comes first because the setters act on a
  // context already prepared for derivation.
  if (EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), secret.data(), static_cast<int>(secret.size())) <= 0 ||
      EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), reinterpret_cast<const unsigned char*>(info.data()),
                                  static_cast<int>(info.size())) <= 0 ||
      EVP_PKEY_derive(ctx.get(), out.data(), &len) <= 0 || len != out.size()) {
    return std::nullopt;
  }
  return out;
}

}  // namespace vorl::crypto
