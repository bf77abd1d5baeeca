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

// The two payments' own words: their errors, and the start of their answer.
struct PaymentTexts {
  BtcError bad_address;
  BtcError builder_failed;
  BtcError sign_failure;
  const char* success_prefix;
  bool check_balance;
};

constexpr PaymentTexts kDirect{BtcError::BadAddress, BtcError::BuilderFailed, BtcError::SignFailure,
                               "✅ BTC envoyés via Tor !\nTXID: ", true};
constexpr PaymentTexts kToHtlc{BtcError::BadHtlcAddress, BtcError::HtlcBuilderFailed, BtcError::HtlcSignFailure,
                               "✅ Contrat BTC déployé via Tor !\nTXID: ", false};

Result<Json> pay(JobControl& control, const std::string& seed, const std::string& address, double amount_btc,
                 const PaymentTexts& texts) {
  auto w = open_wallet(seed, job_sync_bounds(control));
  if (!w)
    return fail(shown_as(std::move(w.error()), BtcError::ServicesUnreachable, BtcError::PaymentServicesUnreachable));
  auto script = bitcoin::script_pubkey_of_any_network(address);
  if (!script) return fail(texts.bad_address);
  const std::uint64_t amount = btc_to_sats(amount_btc);
  if (texts.check_balance) {
    const std::uint64_t needed = amount > UINT64_MAX - kFeeMarginSats ? UINT64_MAX : amount + kFeeMarginSats;
    if (w->balance.spendable() < needed) return fail(BtcError::InsufficientFunds);
  }
  auto payment = build_payment(w->keys, w->synced, w->unspent, *script, amount);
  if (!payment) {
    if (payment.error().is(BtcError::SignFailure)) return fail(texts.sign_failure);
    return fail(texts.builder_failed, payment.error().text());
  }
  if (!control.begin_broadcast()) return fail(BtcError::PaymentTimedOut);  // the command already answered
  const std::string id = bitcoin::txid_hex(bitcoin::txid(payment->tx));
  // A lost answer is asked about, never retried here: paying again could pay twice.
  const auto sent = broadcast_checked(w->client, payment->tx);
  if (sent.kind == BroadcastOutcome::Kind::Refused) return fail(BtcError::BroadcastRefused, sent.refusal);
  if (sent.kind == BroadcastOutcome::Kind::Lost)
    return fail(BtcError::BroadcastLost, lost_broadcast_text(sent.seen, id));
  return Json(texts.success_prefix + id);
}

asio::awaitable<Result<std::string>> run_payment(std::string& seed, std::string address, double amount_btc,
                                                 const PaymentTexts& texts) {
  WalletWork work = [seed = share_secret(seed), address = std::move(address), amount_btc, &texts](JobControl& control) {
    return pay(control, *seed, address, amount_btc, texts);
  };
  auto r = co_await run_wallet_job(std::move(work), wallet_time_limit());
  if (!r) co_return fail(shown_as(std::move(r.error()), BtcError::JobTimedOut, BtcError::PaymentTimedOut));
  co_return r->get<std::string>();
}

}  // namespace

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
  co_return co_await run_payment(master_seed_hex, std::move(recipient_address), amount_btc, kDirect);
}

asio::awaitable<Result<std::string>> send_btc_to_htlc(std::string master_seed_hex, std::string htlc_address,
                                                      double amount_btc) {
  crypto::WipeOnExit wipe_seed(master_seed_hex);
  auto tor = co_await tor::get_tor_client();
  if (!tor) co_return fail(std::move(tor.error()));
  co_return co_await run_payment(master_seed_hex, std::move(htlc_address), amount_btc, kToHtlc);
}

}  // namespace vorl::btc
