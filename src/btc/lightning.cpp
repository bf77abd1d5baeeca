/*
 * Answers the Lightning commands locally: a zero balance, an invoice text formatted from the
 * amount, and a payment that is a wait followed by success. Each coroutine owns its copy of the
 * seed and wipes it first.
 */
#include "btc/lightning.h"

#include <chrono>

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "crypto/wipe.h"

namespace vorl::btc {

asio::awaitable<Result<std::uint64_t>> get_lightning_balance(std::string master_seed_hex) {
  crypto::secure_wipe(master_seed_hex);
  co_return std::uint64_t{0};
}

std::string lightning_invoice_text(std::uint64_t amount_sats) {
  // Integer division drops the remainder: 250000 sats give "lnbcrt2m1", and anything under 100000
  // gives "lnbcrt0m1".
  return "lnbcrt" + std::to_string(amount_sats / 100000) + "m1simulateur... (Facture générée pour " +
         std::to_string(amount_sats) + " Sats)";
}

asio::awaitable<Result<std::string>> create_lightning_invoice(std::string master_seed_hex, std::uint64_t amount_sats,
                                                              std::string /*description*/) {
  crypto::secure_wipe(master_seed_hex);
  co_return lightning_invoice_text(amount_sats);
}

asio::awaitable<Result<std::string>> pay_lightning_invoice(std::string master_seed_hex, std::string /*invoice*/) {
  // Wiped before the wait, so the seed does not stay in the suspended coroutine's frame.
  crypto::secure_wipe(master_seed_hex);
  asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::seconds(2));
  // Only a shutting-down runtime cancels the timer; the answer is then never delivered anyway.
  asio::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  co_return std::string("⚡ Paiement Lightning réussi !");
}

}  // namespace vorl::btc
