// The command submit_order: places an order on the node's order book (the "Dark Pool").
#pragma once

#include <cstdint>
#include <string>

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "swap/order_records.h"

namespace vorl::swap {

struct OrderRequest {
  std::string order_type;  // "buy" or "sell", passed on unchanged
  double amount = 0;       // VORL
  double price = 0;        // BTC per VORL
  std::string btc_address;
  std::string btc_pubkey;
  std::string vorl_address;
};

inline constexpr std::int64_t kOrderLifetimeSeconds = 7200;

// The order for `request` made at Unix time `now`: `id` = 4 bytes from the OS generator as 8
// lower-case hex digits; `amount_flames` = amount × 1e9 and `price_sats` = price × 1e8, each
// product in double precision then truncated toward zero (0 for a negative or NaN product,
// 18446744073709551615 at or above 2^64: 0.57 BTC gives 56999999 sats); `expires_at` =
// now + 7200; the three texts unchanged. Nothing is checked: the page checks amounts and funds.
[[nodiscard]] Order make_order(const OrderRequest& request, std::int64_t now);

// The body of POST "/order": the eight members in ascending byte order of their names, compact.
// Fails with the JSON writer's text when a text is not UTF-8.
[[nodiscard]] Result<std::string> order_body(const Order& order);

// make_order at the current time, then POST "/order" with order_body. The answer's body is not
// read: any 200 answer is a success (JSON null for the page). Errors: tor_fetch's texts
// unchanged, the JSON writer's text (nothing is sent then).
[[nodiscard]] asio::awaitable<Result<std::nullptr_t>> submit_order(OrderRequest request);

}  // namespace vorl::swap
