// Gathering the sender's unspent coins from the ledger, first found first taken.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ledger/ledger_scan.h"
#include "ledger/spent_file.h"

namespace vorl::ledger {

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
// every one that the balance counts at `current_height` (balance_flames: a non-zero amount, not
// spent by is_spent, not the lock output of an HTLCLock, not an immature coinbase) until the
// total reaches `needed`; the walk stops there, even inside a transaction. When the total stays
// below `needed` every coin the balance counts has been taken, so the total is the balance.
// The node accepts a lock output only in a claim or a refund, and a young coinbase output not
// before it matures: a transfer holding either would be refused, and so would every later one
// that reaches it.
[[nodiscard]] CoinSelection select_coins(const ScannedLedger& ledger, const SpentSet& spent, std::uint64_t needed,
                                         std::uint64_t current_height);

}  // namespace vorl::ledger
