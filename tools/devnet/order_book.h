// The development node's order book: orders posted to "/order" wait until an order of the other
// side for the same amount meets their price (the buy price at least the sell price), and the
// two become a swap contract with a fresh 32-byte secret and its BLAKE3 hash, made by the node.
// The trade takes the price of the order that waited. Orders leave the book at `expires_at`.
//
// With a data folder the book lives on disk too, as JSON lines in "book.jsonl" appended with
// the durable append before a request is answered ({"order":ORDER}, {"cancel":ID},
// {"swap":SWAP_CONTRACT,"price_sats":P}), and opening replays it: a restart loses no swap
// and no secret.
//
// Thread-safety: every member may be called from any thread (one lock inside).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "base/result.h"
#include "swap/order_records.h"

namespace vorl::devnet {

class OrderBook {
 public:
  OrderBook() = default;  // in memory only
  // The book stored in `folder` (which exists), read back. Fails with a readable text when a
  // stored line cannot be read.
  [[nodiscard]] static Result<std::unique_ptr<OrderBook>> open(const std::filesystem::path& folder);

  // POST "/order": `body` read as one order (the wallet's record, strictly). Refused when it
  // does not read, its type is neither "buy" nor "sell", its amount or price is 0, its id is
  // already in the book or it has expired at `now`. Matches it at once when it can.
  [[nodiscard]] Status place(std::string_view body, std::int64_t now);
  // DELETE "/order/ID": false when no order has that id.
  [[nodiscard]] Result<bool> cancel(const std::string& id);

  // GET "/pool": the orders not expired at `now`, oldest first, as a JSON array text.
  [[nodiscard]] std::string pool(std::int64_t now);
  // GET "/swaps": every trade, oldest first, secrets included, as a JSON array text.
  [[nodiscard]] std::string swaps() const;
  // The price of the last trade, 0 before any.
  [[nodiscard]] std::uint64_t last_price_sats() const;

 private:
  [[nodiscard]] Status store(const std::string& line) VORL_REQUIRES(mu_);
  [[nodiscard]] bool replay(std::string_view line) VORL_REQUIRES(mu_);

  mutable Mutex mu_;
  std::optional<std::filesystem::path> file_ VORL_GUARDED_BY(mu_);
  std::vector<swap::Order> orders_ VORL_GUARDED_BY(mu_);
  std::vector<swap::SwapContract> swaps_ VORL_GUARDED_BY(mu_);
  std::uint64_t last_price_ VORL_GUARDED_BY(mu_) = 0;
};

// The satoshis of `amount_flames` VORL at `price_sats` per VORL, rounded down (saturating).
[[nodiscard]] std::uint64_t trade_sats(std::uint64_t amount_flames, std::uint64_t price_sats);

}  // namespace vorl::devnet
