/*
 * Turns a page's request into an order and posts it to the node. `submit_order` reads the clock
 * and passes the time to `make_order`, which therefore depends on nothing else but the random id.
 */
#include "swap/submit_order.h"

#include <array>
#include <chrono>

#include "base/json_reader.h"
#include "crypto/hex.h"
#include "crypto/random.h"
#include "ledger/spend.h"
#include "node/tor_fetch.h"

namespace vorl::swap {

Order make_order(const OrderRequest& request, std::int64_t now) {
  std::array<std::uint8_t, 4> id;
  crypto::random_bytes(id);
  Order o;
  o.id = crypto::hex_encode(id);
  o.order_type = request.order_type;
  o.amount_flames = ledger::vorl_to_flames(request.amount);
  o.price_sats = ledger::saturating_u64(request.price * 1e8);
  o.btc_address = request.btc_address;
  o.btc_pubkey = request.btc_pubkey;
  o.vorl_address = request.vorl_address;
  o.expires_at = now + kOrderLifetimeSeconds;
  return o;
}

Result<std::string> order_body(const Order& order) {
  // The unordered JSON type keeps members sorted by name: the order the node expects.
  try {
    // Strict handling makes `dump` throw on text that is not UTF-8 instead of replacing bytes, so
    // an altered address or key is never sent; the catch turns the exception into an error.
    return nlohmann::json(to_json(order)).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& e) {
    return fail(json_reader::parse_error_text(e));
  }
}

asio::awaitable<Result<std::nullptr_t>> submit_order(OrderRequest request) {
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The body is complete before the request starts, so a failure to write it leaves the node
  // untouched.
  auto body = order_body(make_order(request, now));
  if (!body) co_return fail(std::move(body.error()));
  const auto sent = co_await node::tor_fetch("POST", "/order", std::move(*body));
  if (!sent) co_return fail(sent.error());
  co_return nullptr;
}

}  // namespace vorl::swap
