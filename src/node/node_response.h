// Reading the node's raw HTTP answer: header block, optional chunked body, status check.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace vorl::node {

// True when the header block's first line, the status line, is "HTTP/x 200 OK..." : success
// is judged by the status code alone, never by "200 OK" appearing in some later header line
// (a refused transaction answered 500 must not count as sent). A 200 without its reason
// phrase is not a success.
[[nodiscard]] bool is_ok_status_line(std::string_view headers);

// True when the header block (without its closing blank line), lower-cased, contains
// "transfer-encoding: chunked": the body is then de-chunked, and a Content-Length is not its size.
[[nodiscard]] bool is_chunked_header_block(std::string_view headers);

// Turns the bytes received from the node into the body text, reusing `raw`'s buffer where it
// can. Splits at the first "\r\n\r\n" (none: logs the unusable-response line with the byte
// count and returns "Réponse corrompue"); de-chunks the body's bytes when the lower-cased
// header block contains "transfer-encoding: chunked"; converts to UTF-8 replacing invalid
// bytes; trims Unicode white space; returns the body when is_ok_status_line(), else
// "Erreur HTTP: " followed by the header block. Logs the chunked and success lines.
[[nodiscard]] Result<std::string> read_node_response(std::string raw);

}  // namespace vorl::node
