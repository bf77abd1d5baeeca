/*
 * Opens the wallet by deriving its keys once and synchronising against the primary service, then
 * the fallback. The first base that works supplies both the wallet state and the client kept with
 * it. The caller's cancel flag and deadline are checked before each attempt and again after both
 * fail.
 */
#include "btc/open_wallet.h"

#include <algorithm>
#include <memory>

#include "base/config.h"
#include "btc/btc_error.h"
#include "tor/socks_bridge.h"

namespace vorl::btc {

net::HttpOptions esplora_http_options() {
  net::HttpOptions o;
  o.proxy = tor::wallet_bridge_proxy_url();  // socks5h://127.0.0.1:9150 unless another program holds 9150
  o.timeout = std::chrono::seconds(120);
  o.max_in_flight = 4;
  return o;
}

Result<OpenWallet> open_wallet(std::string_view master_seed_hex, const SyncBounds& bounds) {
  auto keys = Keychains::from_seed_hex(master_seed_hex);
  if (!keys) return fail(std::move(keys.error()));
  for (const std::string& base : {config::esplora_primary(), config::esplora_fallback()}) {
    if (bounds.cancelled && bounds.cancelled()) return fail(BtcError::SyncCancelled);
    net::HttpOptions options = esplora_http_options();
    if (bounds.deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*bounds.deadline - std::chrono::steady_clock::now());
      if (left <= std::chrono::milliseconds(0)) return fail(BtcError::SyncTooLong);
      // With 30 seconds left, the 120 second limit becomes 30, so one slow request cannot overrun
      // the deadline.
      options.timeout = std::min(options.timeout, left);
    }
    auto client = EsploraClient::create(base, options);
    if (!client) continue;
    auto synced = synchronise(*keys, *client, kStopGap, bounds);
    if (!synced) continue;
    OpenWallet w{std::move(*keys), std::move(*client), std::move(*synced), {}, {}};
    // Computed from w.synced rather than the moved-from local, because each output points to an
    // address stored there.
    w.unspent = unspent_outputs(w.synced);
    w.balance = balance_of(w.unspent);
    return w;
  }
  // A bound that ended the last attempt would otherwise be reported as unreachable services.
  if (bounds.cancelled && bounds.cancelled()) return fail(BtcError::SyncCancelled);
  if (bounds.deadline && std::chrono::steady_clock::now() >= *bounds.deadline) return fail(BtcError::SyncTooLong);
  return fail(BtcError::ServicesUnreachable);
}

SyncBounds job_sync_bounds(JobControl& control) {
  SyncBounds b;
  b.deadline = wallet_sync_deadline();
  // Holds control by reference, so the bounds must not outlive the job.
  b.cancelled = [&control] { return control.cancelled(); };
  return b;
}

}  // namespace vorl::btc
