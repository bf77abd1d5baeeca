// The commands of one refresh share one reading of the ledger list; a new block or a transfer
// of the wallet's own makes the next command read it again.
#include <gtest/gtest.h>

#include "ledger/balance.h"
#include "ledger/history.h"
#include "ledger/open_vorl_wallet.h"
#include "ledger/send_vorlcoin.h"
#include "support/error_text.h"
#include "transfer_fixture.h"

namespace {

using namespace vorl;
using fake::HttpReply;

class SharedScan : public ::testing::Test {
 protected:
  void SetUp() override {
    keys.vorl_address = wallet.kyber_public;
    keys.kyber_secret_hex = wallet.kyber_secret;
    keys.dilithium_public_hex = wallet.dilithium_public;
    keys.dilithium_secret_hex = wallet.dilithium_secret;
  }
  void at_height(std::uint64_t h) {
    env.node.set("GET", "/info", HttpReply::ok("{\"blocks\":" + std::to_string(h) + "}"));
  }
  // Requests for the list (with or without a query) since the last call.
  std::size_t list_requests() {
    std::size_t n = 0;
    for (const auto& r : env.node.requests())
      if (r.path.starts_with("/all_transactions")) ++n;
    env.node.clear_requests();
    return n;
  }
  Result<double> balance() { return test::run_task(ledger::get_vorl_balance(keys)); }
  std::size_t history_size() {
    const auto h = test::run_task(ledger::get_history(keys));
    EXPECT_TRUE(h.has_value()) << h.error();
    return h ? h->size() : 0;
  }

  test::TempHome home;
  test::NodeOverTor env;
  test::Wallet wallet, recipient;
  test::LedgerWithCoins ledger;
  vault::WalletKeys keys;
};

TEST_F(SharedScan, OneRefreshReadsTheListOnce) {
  ledger.add_coin(wallet, 2'000'000'000, 5);
  ledger.serve(env.node);
  at_height(10);
  EXPECT_EQ(balance(), Result<double>(2.0));
  EXPECT_EQ(history_size(), 1u);
  EXPECT_EQ(list_requests(), 1u);

  // A new block: the height tells it, and the next refresh reads again (once).
  ledger.add_coin(wallet, 1'000'000'000, 11);
  ledger.serve(env.node);
  at_height(11);
  EXPECT_EQ(history_size(), 2u);
  EXPECT_EQ(balance(), Result<double>(3.0));
  EXPECT_EQ(list_requests(), 1u);
}

// The wallet's own transfer changes the list without a new block (the node lists what it took
// at once): the scan kept from before it is not reused.
TEST_F(SharedScan, AnOwnTransferIsReadAgainAtTheSameHeight) {
  ledger.add_coin(wallet, 2'000'000'000, 5);
  ledger.add_coin(wallet, 1'000'000'000, 6);
  ledger.serve(env.node);
  at_height(10);
  EXPECT_EQ(balance(), Result<double>(3.0));
  ledger::SendRequest r;
  r.recipient_kyber_hex = recipient.kyber_public;
  r.amount = 0.5;
  r.sender_dilithium_secret_hex = wallet.dilithium_secret;
  r.sender_dilithium_public_hex = wallet.dilithium_public;
  r.sender_kyber_secret_hex = wallet.kyber_secret;
  r.sender_kyber_public_hex = wallet.kyber_public;
  ASSERT_TRUE(test::run_task(ledger::send_vorlcoin(std::move(r))).has_value());
  const auto sent = test::submitted(env.node);
  ASSERT_EQ(sent.size(), 1u);
  ledger.add_transaction(sent[0], 10);
  ledger.serve(env.node);
  list_requests();
  // The spent coin is gone and the change is there.
  EXPECT_EQ(balance(), Result<double>(3.0 - 0.5 - 0.000001));
  EXPECT_EQ(history_size(), 3u);
  EXPECT_EQ(list_requests(), 1u);
}

// A kept scan is reused only while it is young: a later refresh at the same height reads again.
TEST_F(SharedScan, AnOldScanIsNotReused) {
  ledger.add_coin(wallet, 2'000'000'000, 5);
  ledger.serve(env.node);
  at_height(10);
  vorl::ledger::testing::set_shared_scan_lifetime(std::chrono::milliseconds(0));
  EXPECT_EQ(balance(), Result<double>(2.0));
  EXPECT_EQ(history_size(), 1u);
  vorl::ledger::testing::set_shared_scan_lifetime(ledger::kSharedScanLifetime);
  EXPECT_EQ(list_requests(), 2u);
}

}  // namespace
