// The order book's records as the node serves them: an order of the "Dark Pool" and a matched
// trade (swap contract). Plain value types: safe to move between threads, not synchronised.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vorl::swap {

// One order. `id` is 8 lower-case hex digits when this wallet made it; `order_type` is "buy"
// (the maker buys VORL, pays BTC) or "sell", as the page gave it; `price_sats` is the price of
// one whole VORL; `expires_at` is in Unix seconds.
struct Order {
  std::string id;
  std::string order_type;
  std::uint64_t amount_flames = 0;
  std::uint64_t price_sats = 0;
  std::string btc_address;
  std::string btc_pubkey;
  std::string vorl_address;
  std::int64_t expires_at = 0;
  bool operator==(const Order&) const = default;
};

// One matched trade, made by the node. "buyer" and "seller" are of VORL: the buyer pays BTC.
// `htlc_hash` is the lower-case hex BLAKE3 digest of the bytes of `htlc_secret` (hex).
struct SwapContract {
  std::string buyer_btc_address;
  std::string buyer_btc_pubkey;
  std::string seller_vorl_address;
  std::string seller_btc_pubkey;
  std::uint64_t vorl_amount_flames = 0;
  std::uint64_t btc_amount_sats = 0;
  std::string htlc_secret;
  std::string htlc_hash;
  bool operator==(const SwapContract&) const = default;
};

// The records as JSON objects, members in the declaration order above (what the page receives).
[[nodiscard]] Json to_json(const Order& o);
[[nodiscard]] Json to_json(const SwapContract& s);

// Reads `body` as exactly one JSON array of records, strictly: white space may surround it and
// nothing else may follow; every member of the record is required and may appear once; texts
// must be JSON strings, amounts non-negative JSON integers below 2^64, `expires_at` a JSON
// integer of the signed 64-bit range; other members are ignored. Fails with the JSON reader's
// explanation (json_reader.h wording): the parser's own text for broken JSON or trailing text,
// "invalid type: map, expected a sequence", "invalid type: ..., expected struct Order",
// "invalid type: string \"1\", expected u64", "invalid value: integer `-1`, expected u64",
// "missing field `expires_at`", "duplicate field `id`".
[[nodiscard]] Result<std::vector<Order>> read_orders(std::string_view body);
[[nodiscard]] Result<std::vector<SwapContract>> read_swap_contracts(std::string_view body);

}  // namespace vorl::swap
