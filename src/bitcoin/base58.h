// Base58Check, the text form of Bitcoin extended keys.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::bitcoin {

// Base58 of `payload` followed by the first 4 bytes of its double SHA-256.
[[nodiscard]] std::string base58check_encode(std::span<const std::uint8_t> payload);

// The payload of a Base58Check text, or nullopt when a character is outside the alphabet, the
// text is shorter than the checksum, or the checksum does not match.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base58check_decode(std::string_view text);

}  // namespace vorl::bitcoin
