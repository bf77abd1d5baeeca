// Synchronisation of the wallet from nothing against one Esplora base: both chains scanned with
// a stop gap, each used address's confirmed history paged through, its mempool transactions,
// and the tip height. Up to four requests are in flight at once (the HTTP client's multi
// interface, on the calling thread); a follow-up page goes out before new addresses, since it
// is what the scan waits on longest.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "base/result.h"
#include "btc/btc_error.h"
#include "btc/esplora_client.h"
#include "btc/keychains.h"

namespace vorl::btc {

// Addresses in a row without history after which a chain's scan stops.
inline constexpr std::uint32_t kStopGap = 20;

struct SyncedWallet {
  std::vector<WalletAddress> addresses;  // every address scanned, both chains
  std::map<crypto::Hash256, EsploraTx> txs;      // every transaction seen, by txid
  std::array<std::vector<bool>, 2> used; // per chain, per scanned index: has history
  std::uint32_t tip_height = 0;
  std::size_t requests = 0;              // requests this synchronisation made
};

// What one synchronisation may cost at most. A hostile server can mark every address used and
// fill every page with fresh transactions: without bounds the scan would go on for ever, its
// memory growing, and hold its worker past its command's answer.
struct SyncBounds {
  std::uint32_t max_addresses_per_chain = 1000;
  std::size_t max_pages = 400;              // follow-up pages of confirmed history, in all
  std::size_t max_transactions = 20000;     // distinct transactions kept
  std::optional<std::chrono::steady_clock::time_point> deadline;  // none: no time bound
  std::function<bool()> cancelled;          // asked between answers; true stops the scan
};

// A synchronisation stopped by its bounds fails with BtcError::SyncTooLarge, SyncTooLong or
// SyncCancelled.

// Scans `keys` against `client`. Any failed request or malformed answer fails the whole
// synchronisation with its text (the caller then tries the other base); so do the bounds:
// BtcError::SyncTooLarge past a count, SyncTooLong past the deadline, SyncCancelled once `cancelled`
// says so (both checked before each new request and after each answer; a request in flight is
// bounded by the client's own time limit).
[[nodiscard]] Result<SyncedWallet> synchronise(const Keychains& keys, EsploraClient& client,
                                               std::uint32_t stop_gap = kStopGap, const SyncBounds& bounds = {});

}  // namespace vorl::btc
