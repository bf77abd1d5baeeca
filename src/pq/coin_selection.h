// Gathering the sender's unspent coins from the ledger, first found first taken.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/mlkem768.h"
#include "ledger/ledger_list.h"
#include "ledger/spent_file.h"

namespace vorl::pq {

// One spendable coin found by the scan, kept for one command.
struct OwnedCoin {
  std::string capsule;        // kyber_capsule exactly as read
  LWECommitment commitment;   // lattice_commitment exactly as read
  std::uint64_t amount = 0;   // flames
  std::uint64_t height = 0;   // height of the ledger entry holding it
};

struct CoinSelection {
  std::vector<OwnedCoin> coins;
  std::uint64_t total = 0;  // saturates at 2^64-1
};

// Walks the ledger in the node's order, and each transaction's outputs in order, taking every
// output of ours (open_owned_output) whose capsule is not in `spent`, until the total reaches
// `needed`; the scan stops there, even inside a transaction. When the total stays below
// `needed` every unspent coin of ours has been taken. No output is skipped for its transaction
// type or its age. `threads` as for scan_owned.
[[nodiscard]] CoinSelection select_coins(const std::vector<LedgerEntry>& entries,
                                         const mlkem768::ExpandedSecretKey& key, std::string_view own_public_hex,
                                         const SpentSet& spent, std::uint64_t needed, unsigned threads = 0);

}  // namespace vorl::pq
