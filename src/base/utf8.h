// UTF-8 checks and the lossy conversion used on bytes from the network.
#pragma once

#include <string>
#include <string_view>

namespace vorl {

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Copies `bytes`, replacing each maximal ill-formed subsequence with U+FFFD (the Unicode
// "substitution of maximal subparts" practice).
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

}  // namespace vorl
