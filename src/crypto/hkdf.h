// HKDF-SHA-256 (RFC 5869, OpenSSL).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vorl::crypto {

// A 32-byte key from `secret` (the input keying material) with an empty salt and `info`;
// nullopt only when OpenSSL fails. The caller wipes the result.
[[nodiscard]] std::optional<std::array<std::uint8_t, 32>> hkdf_sha256(std::span<const std::uint8_t> secret,
                                                                      std::string_view info);

}  // namespace vorl::crypto
