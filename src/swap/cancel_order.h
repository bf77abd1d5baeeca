// The command cancel_order: removes an order from the node's order book.
#pragma once

#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/result.h"

namespace vorl::swap {

// `text` as one path segment: every byte other than A-Z a-z 0-9 - _ ~ becomes "%XX" (upper-case
// hex), so a CR, LF, space, slash, "?", "%" or a dot segment ("." or "..") in an id the page
// passes can neither change the request line nor reach another path. An id of hex digits is
// unchanged.
[[nodiscard]] std::string percent_encode_segment(std::string_view text);

// DELETE "/order/" + percent_encode_segment(order_id), without a body. The answer's body is not
// read (the node decides whether the order may go). Returns "Ordre annulé avec succès", or
// tor_fetch's error text unchanged.
[[nodiscard]] asio::awaitable<Result<std::string>> cancel_order(std::string order_id);

}  // namespace vorl::swap
