// RIPEMD-160 (OpenSSL's default provider), for Bitcoin's HASH160.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vorl::crypto {

[[nodiscard]] std::array<std::uint8_t, 20> ripemd160(std::span<const std::uint8_t> data);
// RIPEMD-160 of SHA-256.
[[nodiscard]] std::array<std::uint8_t, 20> hash160(std::span<const std::uint8_t> data);

}  // namespace vorl::crypto
