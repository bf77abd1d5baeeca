// Hexadecimal text: written lower-case, two digits per byte; read in either case.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::crypto {

// Lower-case hex of `bytes`.
[[nodiscard]] std::string hex_encode(std::span<const std::uint8_t> bytes);

// Strict reader: an even number of hex digits (either case), nothing else. nullopt otherwise.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text);

// Strict reader into a buffer of exactly out.size() bytes: false (out unspecified) when the text
// is not exactly 2*out.size() hex digits.
[[nodiscard]] bool hex_decode_into(std::string_view text, std::span<std::uint8_t> out);

// Lenient reader: decodes pairs of hex digits from the start and stops at the first pair that is
// not two hex digits (or at a lone last digit); returns what was decoded so far.
[[nodiscard]] std::vector<std::uint8_t> hex_decode_prefix(std::string_view text);

}  // namespace vorl::crypto
