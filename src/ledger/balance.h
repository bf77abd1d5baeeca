// The spendable VORL balance, computed from the whole ledger on every request.
#pragma once

#include <cstddef>
#include <cstdint>

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "ledger/ledger_scan.h"
#include "ledger/spent_file.h"
#include "vault/wallet_keys.h"

namespace vorl::ledger {

inline constexpr std::uint64_t kFlamesPerVorl = 1'000'000'000;
inline constexpr std::uint64_t kCoinbaseMaturity = 3;

// True for a coinbase output that is still too young to count: "COINBASE_..." at a non-zero
// height with fewer than 3 confirmations at `current_height`.
[[nodiscard]] bool is_immature_coinbase(const TransactionOutput& out, std::uint64_t height,
                                        std::uint64_t current_height);

// The balance in flames over a scanned ledger: every output of ours with a non-zero amount
// that is not spent (is_spent: in `spent`, or spent on the ledger as mark_ledger_spends found), not output 0 of an HTLCLock transaction and not an immature
// coinbase. The sum saturates at 2^64-1 instead of wrapping.
[[nodiscard]] std::uint64_t balance_flames(const ScannedLedger& ledger, std::uint64_t current_height,
                                           const SpentSet& spent);

// Output 0 of an HTLCLock and immature coinbase outputs are not the wallet's to count yet.
[[nodiscard]] bool counts_for_wallet(const LedgerEntry& entry, std::size_t output, std::uint64_t current_height);

// The command get_vorl_balance: the wallet opened by open_vorl_wallet (open_vorl_wallet.h; a
// body that is not a JSON array gives LedgerError::UnreadableListForBalance), then balance_flames; returns the
// balance in VORL.
[[nodiscard]] asio::awaitable<Result<double>> get_vorl_balance(vault::WalletKeys keys);

}  // namespace vorl::ledger
