// The command get_dark_pool: the node's order book.
#pragma once

#include <asio/awaitable.hpp>

#include "base/result.h"

namespace vorl::swap {

// GET "/pool" read by read_orders (strict: one array of orders and nothing after it). Returns
// the orders as a JSON array in the node's order, each with its eight members in declaration
// order (unknown members dropped). Errors: tor_fetch's texts unchanged, or read_orders'
// explanation of an unreadable body.
[[nodiscard]] asio::awaitable<Result<Json>> get_dark_pool();

}  // namespace vorl::swap
