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

// The length (0 to 3) of a character begun at the end of `bytes` and not finished there: bytes
// that more bytes could still make well-formed. utf8_lossy() of the bytes without that tail,
// followed by utf8_lossy() of the tail and what comes next, is utf8_lossy() of the whole.
[[nodiscard]] std::size_t incomplete_utf8_tail(std::string_view bytes);

}  // namespace vorl
