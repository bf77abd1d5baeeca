/*
 * Asks the Esplora servers about one address, as a wallet job, and reports whether either gave a
 * 2xx answer. A Tor client must be obtained first, or the call fails before the job is started.
 */
#include "btc/check_btc_contract_exists.h"

#include "base/config.h"
#include "btc/esplora_client.h"
#include "btc/open_wallet.h"
#include "btc/wallet_job.h"
#include "tor/tor_client.h"

namespace vorl::btc {

asio::awaitable<Result<bool>> check_btc_contract_exists(std::string htlc_hash) {
  auto tor = co_await get_tor_client();
  if (!tor) co_return fail(std::move(tor.error()));
  // The job owns the hash by move, so it does not depend on the coroutine's parameter.
  WalletWork work = [value = std::move(htlc_hash)](JobControl&) -> Result<Json> {
    net::HttpOptions options = esplora_http_options();
    options.max_in_flight = 1;
    // The fallback is asked only when the primary gave no 2xx answer. A failed request counts the
    // same as another status, while failing to create a client ends the job with an error.
    for (const std::string& base : {config::esplora_primary(), config::esplora_fallback()}) {
      auto client = EsploraClient::create(base, options);
      if (!client) return fail(client.error() == "Proxy invalide" ? "Proxy error" : "HTTP client error");
      auto answer = client->http().perform(client->address_probe(value));
      if (answer && answer->status >= 200 && answer->status <= 299) return Json(true);
    }
    return Json(false);
  };
  auto r = co_await run_wallet_job(std::move(work), std::nullopt, "");
  if (!r) co_return fail(std::move(r.error()));
  co_return r->get<bool>();
}

}  // namespace vorl::btc
