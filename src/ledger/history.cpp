/*
 * Turns the outputs a scan recognised as the wallet's into display rows and serves them as JSON.
 * get_history opens the wallet, history_items filters and labels the hits with the height and
 * spent set from that same opening, and to_json writes each row. No state is kept here between
 * calls.
 */
#include "ledger/history.h"

#include <ctime>

#include "ledger/balance.h"
#include "ledger/ledger_error.h"
#include "ledger/open_vorl_wallet.h"

namespace vorl::ledger {

Json to_json(const HistoryItem& item) {
  Json j = Json::object();
  j["id"] = item.id;
  j["tx_type"] = item.tx_type;
  j["amount"] = item.amount;
  j["coin"] = item.coin;
  j["date"] = item.date;
  j["status"] = item.status;
  j["status_kind"] = item.status_kind;
  return j;
}

std::string history_date(std::int64_t timestamp) {
  if (timestamp <= 0) return "En attente";
  std::tm local{};
  std::time_t t = static_cast<std::time_t>(timestamp);
  // localtime_r gives null when the year does not fit std::tm, which a huge timestamp can cause.
  // The epoch is then converted instead, still in local time.
  if (localtime_r(&t, &local) == nullptr) {
    t = 0;
    if (localtime_r(&t, &local) == nullptr) return "01/01/1970 00:00";
  }
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M", &local);
  return std::string(buf, n);
}

std::vector<HistoryItem> history_items(const ScannedLedger& ledger, std::uint64_t current_height,
                                       const SpentSet& spent) {
  std::vector<HistoryItem> items;
  for (const ScanHit& hit : ledger.hits) {
    const LedgerEntry& e = ledger.entries[hit.entry];
    if (!counts_for_wallet(e, hit.output, current_height)) continue;
    const TransactionOutput& out = e.transaction->outputs[hit.output];
    const bool was_spent = is_spent(ledger, hit, spent);
    const char* state = was_spent ? "Dépensé" : "Disponible";
    HistoryItem item;
    // Appended rather than "#" + to_string(): GCC 12 warns falsely about the latter (-Wrestrict).
    item.id = "#";
    item.id += std::to_string(e.height);
    item.tx_type = "receive";
    // Converted before dividing, so fractions of a VORL survive; a double holds flame counts up to
    // 2^53 exactly.
    item.amount = static_cast<double>(hit.match.amount) / static_cast<double>(kFlamesPerVorl);
    item.coin = "VORL";
    item.date = history_date(e.timestamp);
    if (hit.match.kind == OwnedKind::Reward) {
      const bool jackpot = out.stealth_address.starts_with("JACKPOT");
      const char* label = jackpot ? "Jackpot gagné ! 🎰" : "Récompense minage ⛏️";
      item.status = std::string(label) + " (" + state + ")";
      item.status_kind = jackpot ? "jackpot" : "reward";
    } else {
      item.status = std::string("Transfert (") + state + ")";
      item.status_kind = "transfer";
    }
    // Added after both branches, so it applies to each kind: a spent jackpot becomes
    // "jackpot_spent".
    if (was_spent) item.status_kind += "_spent";
    items.push_back(std::move(item));
  }
  // Rows are not sorted by date or height: newest first holds only while the scan lists its hits
  // oldest first.
  std::reverse(items.begin(), items.end());
  return items;
}

asio::awaitable<Result<Json>> get_history(vault::WalletKeys keys) {
  auto wallet = co_await open_vorl_wallet(keys, LedgerError::UnreadableListForHistory);
  if (!wallet) co_return fail(std::move(wallet.error()));
  Json out = Json::array();
  for (const auto& item : history_items(*wallet->ledger, wallet->height, wallet->spent)) out.push_back(to_json(item));
  co_return out;
}

}  // namespace vorl::ledger
