// The spendable VORL balance, computed from the whole ledger on every request.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "crypto/mlkem768.h"
#include "ledger/ledger_list.h"
#include "ledger/spent_file.h"
#include "vault/wallet_keys.h"

namespace vorl {

inline constexpr std::uint64_t kFlamesPerVorl = 1'000'000'000;
inline constexpr std::uint64_t kCoinbaseMaturity = 3;

// Error when the key record's `kyber_secret_hex` is not a usable Kyber768 secret key.
inline constexpr std::string_view kBadOwnKyberKey = "❌ Clé secrète Kyber du portefeuille invalide";

// True for a coinbase output that is still too young to count: "COINBASE_..." at a non-zero
// height with fewer than 3 confirmations at `current_height`.
[[nodiscard]] bool is_immature_coinbase(const TransactionOutput& out, std::uint64_t height,
                                        std::uint64_t current_height);

// The balance in flames over parsed ledger entries: every output of ours that is not in
// `spent`, not output 0 of an HTLCLock transaction and not an immature coinbase. The sum
// saturates at 2^64-1 instead of wrapping. `threads` as for scan_owned.
[[nodiscard]] std::uint64_t balance_flames(const std::vector<LedgerEntry>& entries, std::uint64_t current_height,
                                           const mlkem768::ExpandedSecretKey& key, std::string_view own_public_hex,
                                           const SpentSet& spent, unsigned threads = 0);

// The command get_vorl_balance: GET "/all_transactions" (its error text unchanged; a body that
// is not a JSON array gives "Erreur JSON enriched"), the height from get_current_block_height
// (0 on any error), the key from `kyber_secret_hex` (kBadOwnKyberKey when unusable), the spent
// file; returns the balance in VORL.
[[nodiscard]] asio::awaitable<Result<double>> get_vorl_balance(WalletKeys keys);

}  // namespace vorl
