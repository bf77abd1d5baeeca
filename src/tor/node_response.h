// Reading the node's raw HTTP answer: header block, optional chunked body, status check.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace vorl {

// Turns the bytes received from the node into the body text. Splits at the first
// "\r\n\r\n" (none: logs the unusable-response line with the byte count and returns
// "Réponse corrompue"); de-chunks the body's bytes when the lower-cased header block contains
// "transfer-encoding: chunked"; converts to UTF-8 replacing invalid bytes; trims Unicode
// white space; returns the body when the header block contains "200 OK", else
// "Erreur HTTP: " followed by the header block. Logs the chunked and success lines.
[[nodiscard]] Result<std::string> read_node_response(std::string_view raw);

}  // namespace vorl
