// What the wallet owns, worked out from the synchronised transactions themselves: its unspent
// outputs (an output counts as spent once any transaction seen, confirmed or not, spends it)
// and the four balance components.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "btc/keychains.h"
#include "btc/wallet_sync.h"

namespace vorl::btc {

// Confirmations a coinbase output needs before it may be spent.
inline constexpr std::uint32_t kCoinbaseMaturity = 100;

struct OwnedOutput {
  bitcoin::OutPoint outpoint;
  std::uint64_t value = 0;
  const WalletAddress* address = nullptr;  // into the SyncedWallet it was found in
  bool confirmed = false;
  bool immature = false;  // a coinbase output with fewer than 100 confirmations
};

struct Balance {
  std::uint64_t immature = 0;           // coinbase outputs not yet mature
  std::uint64_t trusted_pending = 0;    // unconfirmed outputs on the change chain
  std::uint64_t untrusted_pending = 0;  // unconfirmed outputs on the receive chain
  std::uint64_t confirmed = 0;
  // What the wallet shows and may promise: confirmed + untrusted pending.
  [[nodiscard]] std::uint64_t spendable() const;
};

// The wallet's unspent outputs, in a stable order (by txid, then output index).
[[nodiscard]] std::vector<OwnedOutput> unspent_outputs(const SyncedWallet& wallet);

// The balance components of `outputs` (sums saturate instead of wrapping).
[[nodiscard]] Balance balance_of(const std::vector<OwnedOutput>& outputs);

// The lowest scanned index of `chain` without history (the index right after the scanned ones
// when all have history).
[[nodiscard]] std::uint32_t first_unused_index(const SyncedWallet& wallet, Chain chain);

}  // namespace vorl::btc
