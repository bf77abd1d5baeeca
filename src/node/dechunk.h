// Decoding of an HTTP/1.1 chunked body, as the node exchange needs it: on bytes, tolerant,
// never failing.
#pragma once

#include <string>
#include <string_view>

namespace vorl::node {

// Decodes `body` (raw bytes) chunk by chunk and returns the joined chunk bytes (not yet
// checked as UTF-8, so a character split across chunks comes back whole). Each size line is
// trimmed of white space and read as hexadecimal (0-9, a-f, A-F, one optional leading "+",
// below 2^64). Decoding stops, keeping what came before, at: no further CR LF, an invalid
// size line (a chunk extension included), a size of 0. A size larger than what remains takes
// the remaining bytes and stops. Trailers are ignored.
[[nodiscard]] std::string dechunk(std::string_view body);

}  // namespace vorl::node
