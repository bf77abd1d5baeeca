// HMAC (OpenSSL).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vorl::crypto {

// Key first, data second, in both functions: the two are plain byte spans, so swapped arguments
// still compile but give a different tag.
[[nodiscard]] std::array<std::uint8_t, 64> hmac_sha512(std::span<const std::uint8_t> key,
                                                       std::span<const std::uint8_t> data);
[[nodiscard]] std::array<std::uint8_t, 32> hmac_sha256(std::span<const std::uint8_t> key,
                                                       std::span<const std::uint8_t> data);

}  // namespace vorl::crypto
