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
  // The wallet pays 0.5 VORL to the recipient.
  Result<std::string> send_half() {
    ledger::SendRequest r;
    r.recipient_kyber_hex = recipient.kyber_public;
    r.amount = 0.5;
    r.sender_dilithium_secret_hex = wallet.dilithium_secret;
    r.sender_dilithium_public_hex = wallet.dilithium_public;
    r.sender_kyber_secret_hex = wallet.kyber_secret;
    r.sender_kyber_public_hex = wallet.kyber_public;
    return test::run_task(ledger::send_vorlcoin(std::move(r)));
  }
  // The node lists the one transaction it was sent, at once (at the same height).
  void list_the_transfer() {
    const auto sent = test::submitted(env.node);
    ASSERT_EQ(sent.size(), 1u);
    ledger.add_transaction(sent[0], 10);
    ledger.serve(env.node);
    list_requests();
  }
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
  ASSERT_TRUE(send_half().has_value());
  ASSERT_NO_FATAL_FAILURE(list_the_transfer());
  // The spent coin is gone and the change is there.
  EXPECT_EQ(balance(), Result<double>(3.0 - 0.5 - 0.000001));
  EXPECT_EQ(history_size(), 3u);
  EXPECT_EQ(list_requests(), 1u);
}

// A transfer right after the refresh selects its coins from what the refresh read; having
// changed the list, it leaves nothing kept, and the next reading asks only what is new.
TEST_F(SharedScan, ATransferUsesTheRefreshsReading) {
  ledger.add_coin(wallet, 2'000'000'000, 5);
  ledger.add_coin(wallet, 1'000'000'000, 6);
  ledger.serve(env.node);
  at_height(10);
  EXPECT_EQ(balance(), Result<double>(3.0));
  EXPECT_EQ(list_requests(), 1u);
  ASSERT_TRUE(send_half().has_value());
  const auto first = test::submitted(env.node);
  EXPECT_EQ(list_requests(), 0u);
  ASSERT_TRUE(send_half().has_value());
  const auto second = test::submitted(env.node);
  EXPECT_EQ(list_requests(), 1u);
  // Each spent another coin.
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(first[0].inputs.at(0).commitment, second[0].inputs.at(0).commitment);
}

// A transfer whose answer was lost may still have been taken: nothing read before it is reused.
TEST_F(SharedScan, ATransferWithALostAnswerLeavesNothingKept) {
  ledger.add_coin(wallet, 2'000'000'000, 5);
  ledger.serve(env.node);
  at_height(10);
  EXPECT_EQ(balance(), Result<double>(2.0));
  env.node.set("POST", "/send_tx", HttpReply::raw(""));
  ASSERT_FALSE(send_half().has_value());
  ASSERT_NO_FATAL_FAILURE(list_the_transfer());
  // The spent coin is gone (its key image is on the ledger) and the change is there.
  EXPECT_EQ(balance(), Result<double>(2.0 - 0.5 - 0.000001));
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
