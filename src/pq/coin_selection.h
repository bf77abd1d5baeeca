// Gathering the sender's unspent coins from the ledger, first found first taken.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ledger/ledger_scan.h"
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

// Walks the ledger's outputs of ours in the node's order (each transaction's in order), taking
// every one with a non-zero amount (open_owned_output) whose capsule is not in `spent`, until
// the total reaches `needed`; the walk stops there, even inside a transaction. When the total
// stays below `needed` every unspent coin of ours has been taken. The lock output of an HTLCLock
// (is_lock_output, the rule the balance uses) is never taken: the node accepts it only in a
// claim or a refund, so a transfer holding it would be refused, and so would every later one
// that reaches it. Young coinbase outputs are taken (the node may refuse them until they
// mature).
[[nodiscard]] CoinSelection select_coins(const ScannedLedger& ledger, const SpentSet& spent, std::uint64_t needed);

}  // namespace vorl::pq
