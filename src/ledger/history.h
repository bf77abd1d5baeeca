// The history of VORL receipts (change included) shown by the page, newest first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "ledger/ledger_scan.h"
#include "ledger/spent_file.h"
#include "vault/wallet_keys.h"

namespace vorl::ledger {

struct HistoryItem {
  std::string id;        // "#" + block height
  std::string tx_type;   // "receive"
  double amount = 0;     // VORL
  std::string coin;      // "VORL"
  std::string date;      // local "%d/%m/%Y %H:%M", or "En attente"
  std::string status;    // "Récompense minage ⛏️ (…)", "Jackpot gagné ! 🎰 (…)", "Transfert (…)"
  // What `status` says, for code to decide by (the page): "reward", "jackpot" or "transfer",
  // followed by "_spent" when "(Dépensé)", nothing when "(Disponible)".
  std::string status_kind;
};

// The item as a JSON object with keys id, tx_type, amount, coin, date, status, status_kind in
// that order.
[[nodiscard]] Json to_json(const HistoryItem& item);

// "En attente" for a timestamp of 0 or less; otherwise the local time of those Unix seconds as
// "%d/%m/%Y %H:%M" (the epoch's when the time cannot be converted).
[[nodiscard]] std::string history_date(std::int64_t timestamp);

// The items over a scanned ledger, newest first: every recognised output of ours (amount 0
// included) except output 0 of an HTLCLock transaction and immature coinbase outputs; spent ones
// (is_spent) are kept with the state "Dépensé".
[[nodiscard]] std::vector<HistoryItem> history_items(const ScannedLedger& ledger, std::uint64_t current_height,
                                                     const SpentSet& spent);

// The command get_history: the wallet opened by open_vorl_wallet (open_vorl_wallet.h), with
// LedgerError::UnreadableListForHistory for a body that is not a JSON array; returns the items as a JSON array.
[[nodiscard]] asio::awaitable<Result<Json>> get_history(vault::WalletKeys keys);

}  // namespace vorl::ledger
