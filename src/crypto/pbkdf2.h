// PBKDF2 (OpenSSL).
#pragma once

#include <cstdint>
#include <span>

namespace vorl::crypto {

// Derives out.size() bytes from `password` and `salt`. Returns false only if OpenSSL fails.
[[nodiscard]] bool pbkdf2_hmac_sha256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                                      unsigned iterations, std::span<std::uint8_t> out);
[[nodiscard]] bool pbkdf2_hmac_sha512(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                                      unsigned iterations, std::span<std::uint8_t> out);

}  // namespace vorl::crypto
