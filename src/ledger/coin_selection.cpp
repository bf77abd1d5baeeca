#include "ledger/coin_selection.h"

#include "ledger/balance.h"

namespace vorl::ledger {

CoinSelection select_coins(const ScannedLedger& ledger, const SpentSet& spent, std::uint64_t needed,
                           std::uint64_t current_height) {
  CoinSelection sel;
  // Every output was opened while the list was read; taking the hits in ledger order until the
  // total is reached selects exactly what a sequential scan that stops early would.
  for (const ScanHit& hit : ledger.hits) {
    if (sel.total >= needed) break;
    if (hit.match.amount == 0) continue;
    const LedgerEntry& e = ledger.entries[hit.entry];
    if (!counts_for_wallet(e, hit.output, current_height) || is_spent(ledger, hit, spent)) continue;
    const TransactionOutput& out = e.transaction->outputs[hit.output];
    sel.coins.push_back(OwnedCoin{out.kyber_capsule, out.lattice_commitment, hit.match.amount, e.height});
    sel.total = hit.match.amount > UINT64_MAX - sel.total ? UINT64_MAX : sel.total + hit.match.amount;
  }
  return sel;
}

}  // namespace vorl::ledger
