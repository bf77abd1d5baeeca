// Segregated-witness addresses in bech32 (witness version 0) and bech32m (versions 1 to 16).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::bitcoin {

struct WitnessProgram {
  int version = 0;                      // 0..16
  std::vector<std::uint8_t> program;    // 2..40 bytes; 20 or 32 for version 0
};

// The lower-case address of `program` with human-readable part `hrp` (e.g. "tb"), or nullopt
// when the version or program length is not allowed.
[[nodiscard]] std::optional<std::string> segwit_encode(std::string_view hrp, int version,
                                                       std::span<const std::uint8_t> program);

// Reads an address of human-readable part `hrp` (all lower or all upper case, at most 90
// characters, valid checksum of the encoding its version requires). nullopt otherwise.
[[nodiscard]] std::optional<WitnessProgram> segwit_decode(std::string_view hrp, std::string_view address);

}  // namespace vorl::bitcoin
