/*
 * Checks the answers of the Lightning coroutines by driving them on an io_context local to each
 * call or test. The balance and invoice tests go through run(), one task at a time; the payment
 * test puts two tasks on one context, so that elapsed time shows whether their waits overlap.
 */
#include "btc/lightning.h"

#include <chrono>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

namespace vorl::btc {
namespace {

// Runs `task` to completion on a one-thread io_context and returns its result.
template <class T>
T run(asio::awaitable<T> task) {
  asio::io_context io;
  std::optional<T> out;
  asio::co_spawn(io, std::move(task), [&](std::exception_ptr e, T value) {
    // Rethrowing here carries the exception out of io.run(), so the empty optional below is never
    // dereferenced.
    if (e) std::rethrow_exception(e);
    out = std::move(value);
  });
  io.run();
  return std::move(*out);
}

TEST(Lightning, BalanceIsZero) { EXPECT_EQ(run(get_lightning_balance("00")).value(), 0u); }

TEST(Lightning, InvoiceText) {
  // The digits before "m1" are sats / 100000 rounded down: 99999 gives 0 and 100000 gives 1.
  const struct {
    std::uint64_t sats;
    const char* text;
  } cases[] = {
      {250000, "lnbcrt2m1simulateur... (Facture générée pour 250000 Sats)"},
      {1000, "lnbcrt0m1simulateur... (Facture générée pour 1000 Sats)"},
      {99999, "lnbcrt0m1simulateur... (Facture générée pour 99999 Sats)"},
      {0, "lnbcrt0m1simulateur... (Facture générée pour 0 Sats)"},
      {100000, "lnbcrt1m1simulateur... (Facture générée pour 100000 Sats)"},
      {UINT64_MAX, "lnbcrt184467440737095m1simulateur... (Facture générée pour 18446744073709551615 Sats)"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(create_lightning_invoice("", c.sats, "desc")).value(), c.text);
}

TEST(Lightning, TwoPaymentsWaitTogetherWithoutHoldingTheThread) {
  asio::io_context io;  // one thread: a blocking wait would serialise the two payments
  std::vector<std::string> answers;
  const auto start = std::chrono::steady_clock::now();
  for (const char* invoice : {"", "lnbcrt2m1simulateur..."}) {
    asio::co_spawn(io, pay_lightning_invoice("ab", invoice), [&](std::exception_ptr e, Result<std::string> r) {
      ASSERT_FALSE(e);
      answers.push_back(r.value());
    });
  }
  io.run();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& a : answers) EXPECT_EQ(a, "⚡ Paiement Lightning réussi !");
  EXPECT_GE(elapsed, std::chrono::seconds(2));
  // Two waits of two seconds, one after the other, would take at least four, so this bound fails
  // if they are serialised.
  EXPECT_LT(elapsed, std::chrono::milliseconds(3900));
}

}  // namespace
}  // namespace vorl::btc
