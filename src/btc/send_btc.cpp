/*
 * Pays an address from the wallet and turns each failure into the caller's wording.
 * send_btc_direct gets the Tor client and probes the address, then hands over to send_payment,
 * which runs pay as a wallet job under the time limit. pay opens the wallet, builds and signs, and
 * asks the job for permission before it broadcasts.
 */
#include "btc/send_btc.h"

#include "bitcoin/address.h"
#include "btc/amount.h"
#include "btc/broadcast.h"
#include "btc/btc_error.h"
#include "btc/check_btc_contract_exists.h"
#include "btc/open_wallet.h"
#include "btc/payment.h"
#include "btc/wallet_job.h"
#include "crypto/wipe.h"
#include "tor/tor_client.h"

namespace vorl::btc {
namespace {

// A fee margin the direct payment demands on top of the amount.
constexpr std::uint64_t kFeeMarginSats = 1000;

constexpr PaymentWords kDirect{
    .bad_address = [] { return Error(BtcError::BadAddress); },
    .builder_failed = [](std::string_view reason) { return make_error(BtcError::BuilderFailed, reason); },
    .sign_failure = [] { return Error(BtcError::SignFailure); },
    .success_prefix = "✅ BTC envoyés via Tor !\nTXID: ",
    .check_balance = true,
};

Result<Json> pay(JobControl& control, const std::string& seed, const std::string& address, double amount_btc,
                 const PaymentWords& words) {
  auto w = open_wallet(seed, job_sync_bounds(control));
  if (!w)
    return fail(shown_as(std::move(w.error()), BtcError::ServicesUnreachable, BtcError::PaymentServicesUnreachable));
  // The address is read only after the wallet has opened, so with both problems present the
  // service error is the one reported.
  auto script = bitcoin::script_pubkey_of_any_network(address);
  if (!script) return fail(words.bad_address());
  const std::uint64_t amount = btc_to_sats(amount_btc);
  if (words.check_balance) {
    // Saturates because a wrapped sum would be tiny and pass the check. Normally 50000 sats need
    // 51000.
    const std::uint64_t needed = amount > UINT64_MAX - kFeeMarginSats ? UINT64_MAX : amount + kFeeMarginSats;
    if (w->balance.spendable() < needed) return fail(BtcError::InsufficientFunds);
  }
  auto payment = build_payment(w->keys, w->synced, w->unspent, *script, amount);
  if (!payment) {
    // Signing happens inside build_payment, so its failure is split off here to get its own
    // wording instead of the builder's.
    if (payment.error().is(BtcError::SignFailure)) return fail(words.sign_failure());
    return fail(words.builder_failed(payment.error().text()));
  }
  // Decides the race with the time limit under the job's lock. Once this returns true the waiter
  // can no longer time out and stays for the real answer, so nothing may be sent before it.
  if (!control.begin_broadcast()) return fail(BtcError::PaymentTimedOut);  // the command already answered
  // Computed before sending, so that a lost answer can still name the transaction.
  const std::string id = bitcoin::txid_hex(bitcoin::txid(payment->tx));
  // A lost answer is asked about, never retried here: paying again could pay twice.
  const auto sent = broadcast_checked(w->client, payment->tx);
  if (sent.kind == BroadcastOutcome::Kind::Refused) return fail(BtcError::BroadcastRefused, sent.refusal);
  if (sent.kind == BroadcastOutcome::Kind::Lost)
    return fail(BtcError::BroadcastLost, lost_broadcast_text(sent.seen, id));
  return Json(words.success_prefix + id);
}

}  // namespace

// words is a reference read when the coroutine runs, so it must live until the job has copied it;
// kDirect is static and does.
asio::awaitable<Result<std::string>> send_payment(std::string master_seed_hex, std::string address, double amount_btc,
                                                  const PaymentWords& words) {
  // Covers this coroutine's own string. The job holds a separate shared copy, wiped when its last
  // owner lets go, which may be after this coroutine has ended.
  crypto::WipeOnExit wipe_seed(master_seed_hex);
  // The words are copied: the worker may outlive the caller after a timeout.
  WalletWork work = [seed = share_secret(master_seed_hex), address = std::move(address), amount_btc,
                     words](JobControl& control) { return pay(control, *seed, address, amount_btc, words); };
  auto r = co_await run_wallet_job(std::move(work), wallet_time_limit());
  if (!r) co_return fail(shown_as(std::move(r.error()), BtcError::JobTimedOut, BtcError::PaymentTimedOut));
  // pay succeeds only with a JSON string, so this conversion holds.
  co_return r->get<std::string>();
}

asio::awaitable<Result<std::string>> send_btc_direct(std::string master_seed_hex, std::string recipient_address,
                                                     double amount_btc) {
  crypto::WipeOnExit wipe_seed(master_seed_hex);
  auto tor = co_await tor::get_tor_client();
  if (!tor) co_return fail(std::move(tor.error()));
  auto reachable = co_await check_btc_contract_exists(recipient_address);
  if (!reachable) co_return fail(std::move(reachable.error()));
  if (!*reachable) {
    co_return fail(BtcError::HtlcUnreachable);
  }
  co_return co_await send_payment(std::move(master_seed_hex), std::move(recipient_address), amount_btc, kDirect);
}

}  // namespace vorl::btc
