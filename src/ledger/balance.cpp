/*
 * Sums the wallet's spendable outputs from a scanned ledger. Each hit must have an amount, pass
 * counts_for_wallet and be unspent; get_vorl_balance opens the wallet, runs that sum and converts
 * it to VORL.
 */
#include "ledger/balance.h"

#include "ledger/ledger_error.h"
#include "ledger/open_vorl_wallet.h"

namespace vorl::ledger {

bool is_immature_coinbase(const TransactionOutput& out, std::uint64_t height, std::uint64_t current_height) {
  if (!out.stealth_address.starts_with("COINBASE_") || height == 0) return false;
  // The comparison keeps the unsigned subtraction from wrapping when the entry is above the
  // current height. A coinbase at height 10 has 2 confirmations at 12 and is held back; at 13 it
  // has 3 and counts.
  const std::uint64_t confirmations = current_height > height ? current_height - height : 0;
  return confirmations < kCoinbaseMaturity;
}

bool counts_for_wallet(const LedgerEntry& entry, std::size_t output, std::uint64_t current_height) {
  const Transaction& tx = *entry.transaction;
  if (is_lock_output(tx, output)) return false;
  return !is_immature_coinbase(tx.outputs[output], entry.height, current_height);
}

std::uint64_t balance_flames(const ScannedLedger& ledger, std::uint64_t current_height, const SpentSet& spent) {
  std::uint64_t total = 0;
  for (const ScanHit& hit : ledger.hits) {
    const LedgerEntry& e = ledger.entries[hit.entry];
    if (hit.match.amount == 0 || !counts_for_wallet(e, hit.output, current_height)) continue;
    if (is_spent(ledger, hit, spent)) continue;
    // Compares against the room left, since adding first could wrap.
    total = hit.match.amount > UINT64_MAX - total ? UINT64_MAX : total + hit.match.amount;
  }
  return total;
}

asio::awaitable<Result<double>> get_vorl_balance(vault::WalletKeys keys) {
  auto wallet = co_await open_vorl_wallet(keys, LedgerError::UnreadableListForBalance);
  if (!wallet) co_return fail(std::move(wallet.error()));
  const std::uint64_t flames = balance_flames(*wallet->ledger, wallet->height, wallet->spent);
  // 1,500,000,000 flames give 1.5; a double rounds flame counts above 2^53.
  co_return static_cast<double>(flames) / static_cast<double>(kFlamesPerVorl);
}

}  // namespace vorl::ledger
