/*
 * Asks up to two Esplora bases in turn whether they know an address, inside a job that
 * run_wallet_job runs while the coroutine waits. The yes or no travels back as a JSON boolean, and
 * failures pass through as errors.
 */
#include "btc/check_btc_contract_exists.h"

#include <algorithm>

#include "base/config.h"
#include "btc/btc_error.h"
#include "btc/esplora_client.h"
#include "btc/open_wallet.h"
#include "btc/wallet_job.h"
#include "net/net_error.h"
#include "tor/tor_client.h"

namespace vorl::btc {

asio::awaitable<Result<bool>> check_btc_contract_exists(std::string htlc_hash) {
  auto tor = co_await tor::get_tor_client();
  if (!tor) co_return fail(std::move(tor.error()));
  // Under the wallet commands' limit, as a synchronisation: each request's own limit cut to what
  // is left, and no second base once the work was cancelled.
  const auto deadline = wallet_sync_deadline();
  // The deadline is fixed before the job is handed over, so time spent waiting to start counts
  // against it.
  WalletWork work = [value = std::move(htlc_hash), deadline](JobControl& control) -> Result<Json> {
    net::HttpOptions options = esplora_http_options();
    options.max_in_flight = 1;
    for (const std::string& base : {config::esplora_primary(), config::esplora_fallback()}) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (control.cancelled() || left <= std::chrono::milliseconds(0)) break;
      // With 30 seconds left, a 120-second timeout becomes 30. The cut value carries over to the
      // next base, where it can only shrink again.
      options.timeout = std::min(options.timeout, left);
      auto client = EsploraClient::create(base, options);
      // Both bases share these options, so a client that cannot be made ends the job instead of
      // trying the fallback.
      if (!client)
        return fail(client.error().is(net::NetError::BadProxy) ? BtcError::ProbeProxyError
                                                               : BtcError::ProbeClientError);
      auto answer = client->http().perform(client->address_probe(value));
      if (answer && answer->status >= 200 && answer->status <= 299) return Json(true);
    }
    return Json(false);
  };
  auto r = co_await run_wallet_job(std::move(work), wallet_time_limit());
  if (!r) co_return fail(std::move(r.error()));
  co_return r->get<bool>();
}

}  // namespace vorl::btc
