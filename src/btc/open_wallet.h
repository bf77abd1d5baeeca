// Opening the wallet for one command: the keychains from the seed, a synchronisation against
// the primary Esplora base, else the fallback, and what is owned. The client that
// synchronised is kept for the broadcast.
#pragma once

#include <string_view>
#include <vector>

#include "base/result.h"
#include "btc/btc_error.h"
#include "btc/esplora_client.h"
#include "btc/keychains.h"
#include "btc/wallet_balance.h"
#include "btc/wallet_job.h"
#include "btc/wallet_sync.h"

namespace vorl::btc {

struct OpenWallet {
  Keychains keys;
  EsploraClient client;  // the base that synchronised
  SyncedWallet synced;
  std::vector<OwnedOutput> unspent;  // point into `synced`
  Balance balance;
};

// The proxy (the wallet's bridge) and limits of every Esplora client of the wallet.
[[nodiscard]] net::HttpOptions esplora_http_options();

// Fails with BtcError::BadSeed, the key derivation's error, or BtcError::ServicesUnreachable
// when neither base synchronised (their own errors are not shown), each synchronisation under
// `bounds`; once the deadline has passed or the work is cancelled, the other base is not tried
// and the bound's kind (BtcError::SyncTooLong, BtcError::SyncCancelled) is the answer. Each request's own time limit is cut to what is
// left before the deadline.
[[nodiscard]] Result<OpenWallet> open_wallet(std::string_view master_seed_hex, const SyncBounds& bounds = {});

// Bounds for a synchronisation of the work `control` belongs to: the default counts, the
// deadline wallet_sync_deadline() as of now, cancelled with the work.
[[nodiscard]] SyncBounds job_sync_bounds(JobControl& control);

}  // namespace vorl::btc
