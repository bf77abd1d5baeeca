/*
 * Opens the seed's wallet in a job and returns its spendable balance, converted from satoshis and
 * carried back as a JSON number.
 */
#include "btc/get_btc_balance.h"

#include "btc/amount.h"
#include "btc/open_wallet.h"
#include "btc/wallet_job.h"
#include "crypto/wipe.h"
#include "tor/tor_client.h"

namespace vorl::btc {

asio::awaitable<Result<double>> get_btc_balance(std::string master_seed_hex) {
  // The by-value seed lives in the coroutine's frame across each wait; this guard wipes it on the
  // early error returns too.
  crypto::WipeOnExit wipe_seed(master_seed_hex);
  auto tor = co_await tor::get_tor_client();
  if (!tor) co_return fail(std::move(tor.error()));
  WalletWork work = [seed = share_secret(master_seed_hex)](JobControl& control) -> Result<Json> {
    auto w = open_wallet(*seed, job_sync_bounds(control));
    if (!w) return fail(std::move(w.error()));
    return Json(sats_to_btc(w->balance.spendable()));
  };
  auto r = co_await run_wallet_job(std::move(work), wallet_time_limit());
  if (!r) co_return fail(std::move(r.error()));
  co_return r->get<double>();
}

}  // namespace vorl::btc
