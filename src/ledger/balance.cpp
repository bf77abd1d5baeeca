#include "ledger/balance.h"

#include "ledger/ledger_scan.h"
#include "ledger/network_queries.h"

namespace vorl {

bool is_immature_coinbase(const TransactionOutput& out, std::uint64_t height, std::uint64_t current_height) {
  if (!out.stealth_address.starts_with("COINBASE_") || height == 0) return false;
  const std::uint64_t confirmations = current_height > height ? current_height - height : 0;
  return confirmations < kCoinbaseMaturity;
}

std::uint64_t balance_flames(const std::vector<LedgerEntry>& entries, std::uint64_t current_height,
                             const mlkem768::ExpandedSecretKey& key, std::string_view own_public_hex,
                             const SpentSet& spent, unsigned threads) {
  const auto want = [&](const LedgerEntry& e, std::size_t i) {
    const auto& tx = *e.transaction;
    const auto& out = tx.outputs[i];
    if (!spent.empty() && spent.contains(out.kyber_capsule)) return false;
    if (i == 0 && is_htlc_lock(tx)) return false;
    return !is_immature_coinbase(out, e.height, current_height);
  };
  std::uint64_t total = 0;
  for (const auto& hit : scan_owned(entries, key, own_public_hex, false, want, threads)) {
    total = hit.match.amount > UINT64_MAX - total ? UINT64_MAX : total + hit.match.amount;
  }
  return total;
}

asio::awaitable<Result<double>> get_vorl_balance(WalletKeys keys) {
  const auto entries = co_await fetch_ledger("Erreur JSON enriched");
  if (!entries) co_return fail(entries.error());
  const auto height = co_await get_current_block_height();
  const std::uint64_t current = height ? *height : 0;
  const auto key = expand_kyber_secret(keys.kyber_secret_hex, kBadOwnKyberKey);
  if (!key) co_return fail(key.error());
  const SpentSet spent = load_spent_set();
  const std::uint64_t flames = balance_flames(*entries, current, *key, keys.vorl_address, spent);
  co_return static_cast<double>(flames) / static_cast<double>(kFlamesPerVorl);
}

}  // namespace vorl
