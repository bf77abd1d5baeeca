#include "pq/coin_selection.h"

#include "ledger/ledger_scan.h"

namespace vorl::pq {

CoinSelection select_coins(const std::vector<LedgerEntry>& entries, const mlkem768::ExpandedSecretKey& key,
                           std::string_view own_public_hex, const SpentSet& spent, std::uint64_t needed,
                           unsigned threads) {
  const auto want = [&](const LedgerEntry& e, std::size_t i) {
    return !spent.contains(e.transaction->outputs[i].kyber_capsule);
  };
  CoinSelection sel;
  // Every candidate is opened (on all cores); taking them in ledger order until the total is
  // reached selects exactly what a sequential scan that stops early would.
  for (const auto& hit : scan_owned(entries, key, own_public_hex, false, want, threads)) {
    if (sel.total >= needed) break;
    const LedgerEntry& e = entries[hit.entry];
    const TransactionOutput& out = e.transaction->outputs[hit.output];
    sel.coins.push_back(OwnedCoin{out.kyber_capsule, out.lattice_commitment, hit.match.amount, e.height});
    sel.total = hit.match.amount > UINT64_MAX - sel.total ? UINT64_MAX : sel.total + hit.match.amount;
  }
  return sel;
}

}  // namespace vorl::pq
