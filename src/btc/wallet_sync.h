// Synchronisation of the wallet from nothing against one Esplora base: both chains scanned with
// a stop gap, each used address's confirmed history paged through, its mempool transactions,
// and the tip height. Up to four requests are in flight at once (the HTTP client's multi
// interface, on the calling thread); a follow-up page goes out before new addresses, since it
// is what the scan waits on longest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "base/result.h"
#include "btc/esplora_client.h"
#include "btc/keychains.h"

namespace vorl::btc {

// Addresses in a row without history after which a chain's scan stops.
inline constexpr std::uint32_t kStopGap = 20;

struct SyncedWallet {
  std::vector<WalletAddress> addresses;  // every address scanned, both chains
  std::map<Hash256, EsploraTx> txs;      // every transaction seen, by txid
  std::array<std::vector<bool>, 2> used; // per chain, per scanned index: has history
  std::uint32_t tip_height = 0;
  std::size_t requests = 0;              // requests this synchronisation made
};

// Scans `keys` against `client`. Any failed request or malformed answer fails the whole
// synchronisation with its text (the caller then tries the other base).
[[nodiscard]] Result<SyncedWallet> synchronise(const Keychains& keys, EsploraClient& client,
                                               std::uint32_t stop_gap = kStopGap);

}  // namespace vorl::btc
