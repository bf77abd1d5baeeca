/*
 * Fetches the node's order book and rebuilds it from parsed orders, so an unreadable body is an
 * error here, not an empty list.
 */
#include "swap/get_dark_pool.h"

#include "node/tor_fetch.h"
#include "swap/order_records.h"

namespace vorl::swap {

asio::awaitable<Result<Json>> get_dark_pool() {
  const auto body = co_await node::tor_fetch("GET", "/pool");
  if (!body) co_return fail(body.error());
  auto orders = read_orders(*body);
  if (!orders) co_return fail(std::move(orders.error()));
  Json out = Json::array();
  for (const auto& o : *orders) out.push_back(to_json(o));
  co_return out;
}

}  // namespace vorl::swap
