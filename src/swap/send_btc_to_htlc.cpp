/*
 * Funds a swap's Bitcoin contract by giving the general payment routine this command's own error
 * and success texts.
 */
#include "swap/send_btc_to_htlc.h"

#include "btc/btc_error.h"
#include "btc/send_btc.h"
#include "crypto/wipe.h"
#include "tor/tor_client.h"

namespace vorl::swap {
namespace {

using btc::BtcError;

constexpr btc::PaymentWords kFunding{
    .bad_address = [] { return Error(BtcError::BadHtlcAddress); },
    .builder_failed = [](std::string_view reason) { return make_error(BtcError::HtlcBuilderFailed, reason); },
    .sign_failure = [] { return Error(BtcError::HtlcSignFailure); },
    .success_prefix = "✅ Contrat BTC déployé via Tor !\nTXID: ",
    .check_balance = false,
};

}  // namespace

asio::awaitable<Result<std::string>> send_btc_to_htlc(std::string master_seed_hex, std::string htlc_address,
                                                      double amount_btc) {
  // Also covers the early return when Tor fails. The client obtained below is not passed on: the
  // call is there to stop with its error before a payment is attempted.
  crypto::WipeOnExit wipe_seed(master_seed_hex);
  auto tor = co_await tor::get_tor_client();
  if (!tor) co_return fail(std::move(tor.error()));
  co_return co_await btc::send_payment(std::move(master_seed_hex), std::move(htlc_address), amount_btc, kFunding);
}

}  // namespace vorl::swap
