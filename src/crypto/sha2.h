// SHA-2 digests (OpenSSL).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vorl::crypto {

using Hash256 = std::array<std::uint8_t, 32>;

[[nodiscard]] Hash256 sha256(std::span<const std::uint8_t> data);
// SHA-256 of SHA-256, as Bitcoin uses for txids and Base58Check.
[[nodiscard]] Hash256 sha256d(std::span<const std::uint8_t> data);
[[nodiscard]] std::array<std::uint8_t, 64> sha512(std::span<const std::uint8_t> data);

}  // namespace vorl::crypto
