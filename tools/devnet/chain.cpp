#include "devnet/chain.h"

#include "base/large_text.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <variant>

#include "base/durable_file.h"
#include "base/json_reader.h"
#include "base/large_text.h"
#include "crypto/hex.h"
#include "crypto/random.h"
#include "devnet/store.h"
#include "devnet/validate.h"
#include "ledger/commitment.h"
#include "ledger/record_json.h"

namespace vorl::devnet {

namespace {

constexpr const char* kStoreName = "chain.jsonl";

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A plain output of the node: the amount in decimal, committed like any other. Wallets remember
// the coins they spent by `kyber_capsule`, so it is unique here too (32 random bytes, as a
// ticket's): an empty one shared by every reward would mark them all spent with the first.
ledger::TransactionOutput reward_output(const std::string& prefix, const std::string& address, std::uint64_t amount) {
  return ledger::TransactionOutput{prefix + address, crypto::hex_encode(crypto::random_vector(32)),
                                   std::to_string(amount), ledger::commit(amount, ledger::random_blinding())};
}

std::uint64_t random_below(std::uint64_t n) { return n == 0 ? 0 : crypto::random_u64() % n; }

}  // namespace

Result<std::unique_ptr<Chain>> Chain::open(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail("Dossier de données impossible à créer (" + folder.string() + ") : " + ec.message());
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  auto chain = std::make_unique<Chain>();
  const std::filesystem::path file = folder / kStoreName;
  // Not shared yet: locked anyway, as every other reader and writer does.
  {
    MutexLock lock(chain->mu_);
    chain->file_ = file;
  }
  if (const std::size_t bad = replay_store(file, [&](std::string_view line) {
        MutexLock lock(chain->mu_);
        return chain->replay(line);
      }))
    return fail("Chaîne illisible : " + file.string() + ", ligne " + std::to_string(bad));
  // The list's text made at once, as a node serving for a while has it: the first request after
  // a start (a wallet's query from an old height, answered from it) does not wait for it.
  (void)chain->all_transactions();
  return chain;
}

bool Chain::replay(std::string_view line) {
  auto value = json_reader::parse(line);
  if (!value || !value->is_object()) return false;
  if (value->contains("tx")) {
    auto tx = ledger::read_transaction((*value)["tx"]);
    if (!tx) return false;
    state_.apply(*tx, kUnmined);
    mempool_.push_back(std::move(*tx));
    return true;
  }
  const auto& block = (*value)["block"];
  const auto& timestamp = (*value)["timestamp"];
  const auto& coinbase = (*value)["coinbase"];
  const auto& payouts = (*value)["payouts"];
  if (!block.is_number_unsigned() || !timestamp.is_number_integer() || !payouts.is_array()) return false;
  if (block.get<std::uint64_t>() != state_.height() + 1) return false;
  std::optional<ledger::Transaction> base;
  if (!coinbase.is_null()) {
    base = ledger::read_transaction(coinbase);
    if (!base) return false;
  }
  std::vector<ledger::Transaction> paid;
  for (const auto& p : payouts) {
    auto tx = ledger::read_transaction(p);
    if (!tx) return false;
    paid.push_back(std::move(*tx));
  }
  make_block(block.get<std::uint64_t>(), timestamp.get<std::int64_t>(), base, paid);
  return true;
}

Status Chain::store(const std::string& line) {
  // A chain in memory only reports success here, so callers need no case of their own for it.
  if (!file_) return {};
  if (auto ec = append_records_durably(*file_, line + "\n"); ec)
    return fail("Écriture de la chaîne impossible : " + ec.message());
  return {};
}

void Chain::add_entry(const ledger::Transaction& tx, std::uint64_t height, std::int64_t timestamp) {
  Json entry = Json::object();
  entry["height"] = height;
  entry["timestamp"] = timestamp;
  entry["transaction"] = to_json(tx);
  entries_.push_back(entry.dump());
  entry_heights_.push_back(height);
  ledger_text_.reset();
}

void Chain::make_block(std::uint64_t height, std::int64_t timestamp, const std::optional<ledger::Transaction>& coinbase,
                       const std::vector<ledger::Transaction>& payouts) {
  if (coinbase) {
    state_.apply(*coinbase, height);
    add_entry(*coinbase, height, timestamp);
  }
  for (const auto& tx : mempool_) add_entry(tx, height, timestamp);
  mempool_.clear();
  state_.seal(height);
  for (const auto& tx : payouts) {
    state_.apply(tx, height);
    add_entry(tx, height, timestamp);
  }
}

Status Chain::submit(const ledger::Transaction& tx) {
  MutexLock l(mu_);
  if (auto ok = check_submission(state_, tx); !ok) return ok;
  auto text = ledger::write_transaction(tx);
  if (!text) return fail(text.error());
  if (auto ok = store("{\"tx\":" + *text + "}"); !ok) return ok;
  state_.apply(tx, kUnmined);
  mempool_.push_back(tx);
  return {};
}

Result<std::uint64_t> Chain::mine(unsigned blocks, const std::string& address) {
  MutexLock l(mu_);
  for (unsigned b = 0; b < blocks; ++b) {
    const std::uint64_t height = state_.height() + 1;
    const std::int64_t timestamp = now_seconds();
    std::optional<ledger::Transaction> coinbase;
    if (!address.empty()) {
      coinbase = ledger::Transaction{
          ledger::tx_type::Coinbase{}, {}, {reward_output("COINBASE_", address, kBlockReward)}, 0, ""};
    }
    // The draw sees the tickets of this block too: a ticket for block H may arrive until H is made.
    std::vector<ledger::Transaction> payouts;
    if (height % kDrawSpacing == 0) {
      // Waiting tickets count already: accepting a ticket adds its player and its payment.
      const auto players = state_.players(height);
      const std::uint64_t pot = state_.reserve();
      if (!players.empty() && pot > 0) {
        const std::string& winner = players[random_below(players.size())];
        payouts.push_back(ledger::Transaction{
            ledger::tx_type::LotteryPayout{height, winner}, {}, {reward_output("JACKPOT_", winner, pot)}, 0, ""});
      }
    }
    Json line = Json::object();
    line["block"] = height;
    line["timestamp"] = timestamp;
    line["coinbase"] = coinbase ? ledger::to_json(*coinbase) : Json(nullptr);
    line["payouts"] = Json::array();
    for (const auto& p : payouts) line["payouts"].push_back(to_json(p));
    if (auto ok = store(line.dump()); !ok) return fail(ok.error());
    make_block(height, timestamp, coinbase, payouts);
  }
  return state_.height();
}

std::shared_ptr<const std::string> Chain::all_transactions() const {
  MutexLock l(mu_);
  if (ledger_text_) return ledger_text_;
  std::size_t size = 2;
  for (const auto& e : entries_) size += e.size() + 1;
  std::string out;
  reserve_for_append(out, size);
  out += '[';
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i > 0) out += ',';
    out += entries_[i];
  }
  out += ']';
  ledger_text_ = std::make_shared<const std::string>(std::move(out));
  return ledger_text_;
}

std::string Chain::transactions_from(std::uint64_t from_height) const {
  MutexLock l(mu_);
  std::string out = "[";
  bool first = true;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entry_heights_[i] < from_height) continue;
    if (!first) out += ',';
    out += entries_[i];
    first = false;
  }
  out += ']';
  return out;
}

std::optional<std::pair<std::shared_ptr<const std::string>, std::size_t>> Chain::transactions_tail(
    std::uint64_t from_height) const {
  std::shared_ptr<const std::string> text = all_transactions();
  MutexLock l(mu_);
  if (text != ledger_text_) return std::nullopt;  // the chain changed in between
  std::size_t at = 1, i = 0;
  for (; i < entries_.size() && entry_heights_[i] < from_height; ++i) at += entries_[i].size() + 1;
  for (std::size_t j = i; j + 1 < entries_.size(); ++j)
    if (entry_heights_[j + 1] < entry_heights_[j]) return std::nullopt;
  // From the first entry asked for, or the closing bracket when there is none.
  if (i == entries_.size()) at = text->size() - 1;
  return std::make_pair(std::move(text), at);
}

std::uint64_t Chain::height() const {
  MutexLock l(mu_);
  return state_.height();
}

std::uint64_t Chain::supply() const {
  MutexLock l(mu_);
  return state_.supply();
}

std::uint64_t Chain::jackpot() const {
  MutexLock l(mu_);
  return state_.reserve();
}

std::size_t Chain::mempool_size() const {
  MutexLock l(mu_);
  return mempool_.size();
}

std::vector<std::string> Chain::decoys(std::size_t count) const {
  MutexLock l(mu_);
  std::vector<std::string> pool = state_.ring_keys();
  // A partial Fisher–Yates: the first `count` places end up a uniform draw without repeats.
  const std::size_t n = std::min(count, pool.size());
  for (std::size_t i = 0; i < n; ++i) std::swap(pool[i], pool[i + random_below(pool.size() - i)]);
  pool.resize(n);
  return pool;
}

}  // namespace vorl::devnet
