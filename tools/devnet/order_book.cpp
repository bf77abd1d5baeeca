/*
 * Keeps buy and sell orders, pairs those that match into swap contracts, and can record each
 * change as a JSON line. A new order is checked, written, then either matched or left waiting;
 * opening a folder replays the lines to rebuild the same orders, swaps and last price. One mutex
 * covers the shared state, and changes to it are written before they are made in memory.
 */
#include "devnet/order_book.h"

#include <algorithm>
#include <limits>

#include "base/durable_file.h"
#include "base/json_reader.h"
#include "crypto/blake3.h"
#include "crypto/hex.h"
#include "crypto/random.h"
#include "devnet/store.h"

namespace vorl::devnet {

namespace {

constexpr const char* kStoreName = "book.jsonl";

// There are no partial fills: amounts must be equal. A buy at 300 meets a sell at 250 but not one
// at 310.
bool crosses(const swap::Order& buy, const swap::Order& sell) {
  return buy.amount_flames == sell.amount_flames && buy.price_sats >= sell.price_sats;
}

// An order whose expiry equals `now` is already out, matching the check in place(). Nothing is
// written, so a replay brings expired orders back until the next place() or pool().
void drop_expired(std::vector<swap::Order>& orders, std::int64_t now) {
  std::erase_if(orders, [now](const swap::Order& o) { return o.expires_at <= now; });
}

}  // namespace

// The price is per 1,000,000,000 flames and the result rounds down: 2,500,000,000 flames at 300
// give 750. The product needs 128 bits, and a result beyond 64 bits is held at the maximum.
std::uint64_t trade_sats(std::uint64_t amount_flames, std::uint64_t price_sats) {
  const unsigned __int128 sats = static_cast<unsigned __int128>(amount_flames) * price_sats / 1'000'000'000u;
  return sats > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                          : static_cast<std::uint64_t>(sats);
}

Result<std::unique_ptr<OrderBook>> OrderBook::open(const std::filesystem::path& folder) {
  auto book = std::make_unique<OrderBook>();
  const std::filesystem::path file = folder / kStoreName;
  // Not shared yet: locked anyway, as every other reader and writer does.
  {
    MutexLock lock(book->mu_);
    book->file_ = file;
  }
  if (const std::size_t bad = replay_store(file, [&](std::string_view line) {
        MutexLock lock(book->mu_);
        return book->replay(line);
      }))
    return fail("Carnet d'ordres illisible : " + file.string() + ", ligne " + std::to_string(bad));
  return book;
}

// Applies one stored line, which is an order, a cancellation or a match. It writes nothing; false
// makes open() fail and drop the partly filled book.
bool OrderBook::replay(std::string_view line) {
  auto value = json_reader::parse(line);
  if (!value || !value->is_object()) return false;
  if (value->contains("order")) {
    // The reader takes a list, so the single order is wrapped in brackets.
    auto orders = swap::read_orders("[" + (*value)["order"].dump() + "]");
    if (!orders) return false;
    orders_.push_back(std::move(orders->front()));
    return true;
  }
  if (value->contains("cancel")) {
    if (!(*value)["cancel"].is_string()) return false;
    const std::string id = (*value)["cancel"].get<std::string>();
    std::erase_if(orders_, [&](const swap::Order& o) { return o.id == id; });
    return true;
  }
  const auto& matched = (*value)["orders"];
  const auto& price = (*value)["price_sats"];
  auto contract = swap::read_swap_contracts("[" + (*value)["swap"].dump() + "]");
  if (!contract || !matched.is_array() || !price.is_number_unsigned()) return false;
  for (const auto& id : matched) {
    if (!id.is_string()) return false;
    auto it = std::find_if(orders_.begin(), orders_.end(),
                           [&](const swap::Order& o) { return o.id == id.get<std::string>(); });
    // An identifier that is not waiting is passed over rather than treated as an error.
    if (it != orders_.end()) orders_.erase(it);
  }
  swaps_.push_back(std::move(contract->front()));
  last_price_ = price.get<std::uint64_t>();
  return true;
}

// Without a file the book lives in memory and this succeeds. place() and cancel() call it with the
// mutex held, so lines stand in the order the changes happened.
Status OrderBook::store(const std::string& line) {
  if (!file_) return {};
  if (auto ec = append_records_durably(*file_, line + "\n"); ec)
    return fail("Écriture du carnet d'ordres impossible : " + ec.message());
  return {};
}

Status OrderBook::place(std::string_view body, std::int64_t now) {
  std::string list = "[";
  list += body;
  list += ']';
  auto read = swap::read_orders(list);
  // The body was pasted between brackets, so "{…},{…}" would read as two orders; exactly one is
  // allowed.
  if (!read || read->size() != 1) return fail("ordre illisible" + (read ? std::string() : " : " + read.error().text()));
  swap::Order order = std::move(read->front());
  if (order.order_type != "buy" && order.order_type != "sell")
    return fail("le type d'ordre doit être \"buy\" ou \"sell\"");
  if (order.amount_flames == 0 || order.price_sats == 0) return fail("le montant et le prix doivent être positifs");
  if (order.id.empty()) return fail("l'ordre n'a pas d'identifiant");
  if (order.expires_at <= now) return fail("l'ordre a déjà expiré");

  MutexLock l(mu_);
  drop_expired(orders_, now);
  // Checked after expired orders are dropped, so their identifiers can be used again. Waiting
  // orders must differ here because cancel() finds them by identifier.
  if (std::any_of(orders_.begin(), orders_.end(), [&](const swap::Order& o) { return o.id == order.id; }))
    return fail("un ordre porte déjà l'identifiant " + order.id);
  if (auto ok = store("{\"order\":" + swap::to_json(order).dump() + "}"); !ok) return ok;

  const bool buying = order.order_type == "buy";
  // Takes the first crossing order in the order of arrival, not the one with the best price.
  auto resting = std::find_if(orders_.begin(), orders_.end(), [&](const swap::Order& o) {
    if (o.order_type == order.order_type) return false;
    return buying ? crosses(order, o) : crosses(o, order);
  });
  if (resting == orders_.end()) {
    orders_.push_back(std::move(order));
    return {};
  }
  // These refer to the new order and the waiting one, so the contract must be built before either
  // is moved or erased.
  const swap::Order& buy = buying ? order : *resting;
  const swap::Order& sell = buying ? *resting : order;
  const auto secret = crypto::random_vector(32);
  swap::SwapContract contract{buy.btc_address,
                              buy.btc_pubkey,
                              sell.vorl_address,
                              sell.btc_pubkey,
                              order.amount_flames,
                              trade_sats(order.amount_flames, resting->price_sats),
                              crypto::hex_encode(secret),
                              crypto::hex_encode(crypto::blake3(secret))};
  Json line = Json::object();
  line["swap"] = swap::to_json(contract);
  // Both identifiers are listed because the new order already has its own line; a replay adds it
  // there and removes it here.
  line["orders"] = Json::array({resting->id, order.id});
  line["price_sats"] = resting->price_sats;
  if (auto ok = store(line.dump()); !ok) {
    // The order is on disk; it waits in the book as it will after a restart.
    orders_.push_back(std::move(order));
    return ok;
  }
  // Read before the erase below, which invalidates `resting`.
  last_price_ = resting->price_sats;
  orders_.erase(resting);
  swaps_.push_back(std::move(contract));
  return {};
}

Result<bool> OrderBook::cancel(const std::string& id) {
  MutexLock l(mu_);
  auto it = std::find_if(orders_.begin(), orders_.end(), [&](const swap::Order& o) { return o.id == id; });
  // False means no such order is waiting, and nothing is written; an error means the line could
  // not be stored and the order stays.
  if (it == orders_.end()) return false;
  Json line = Json::object();
  line["cancel"] = id;
  if (auto ok = store(line.dump()); !ok) return fail(ok.error());
  orders_.erase(it);
  return true;
}

std::string OrderBook::pool(std::int64_t now) {
  MutexLock l(mu_);
  drop_expired(orders_, now);
  Json out = Json::array();
  for (const auto& o : orders_) out.push_back(swap::to_json(o));
  return out.dump();
}

std::string OrderBook::swaps() const {
  MutexLock l(mu_);
  Json out = Json::array();
  for (const auto& s : swaps_) out.push_back(swap::to_json(s));
  return out.dump();
}

std::uint64_t OrderBook::last_price_sats() const {
  MutexLock l(mu_);
  return last_price_;
}

}  // namespace vorl::devnet
