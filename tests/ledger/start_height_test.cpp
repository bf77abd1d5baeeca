// A new wallet's scans start at the node's height of its creation: nothing below it is asked
// for or opened, whatever the node sends; a wallet without a start height reads everything.
#include <gtest/gtest.h>

#include "crypto/hex.h"
#include "fakes/node_over_tor.h"
#include "ledger/balance.h"
#include "ledger/history.h"
#include "ledger/open_vorl_wallet.h"
#include "sealing.h"
#include "support/error_text.h"
#include "support/temp_home.h"

namespace vorl::ledger {
namespace {

using fake::HttpReply;

class StartHeight : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto kp = mlkem768::keygen();
    keys_.kyber_secret_hex = crypto::hex_encode(std::span(kp.secret_key.data(), kp.secret_key.size()));
    keys_.vorl_address = crypto::hex_encode(kp.public_key);
    public_key_ = kp.public_key;
    // Each call stands for another refresh.
    vorl::ledger::testing::set_shared_scan_lifetime(std::chrono::milliseconds(0));
  }
  void TearDown() override { vorl::ledger::testing::set_shared_scan_lifetime(kSharedScanLifetime); }

  void add_coin(std::uint64_t height, std::uint64_t flames) {
    chain_.push_back(test::entry_json(height, 1700000000 + static_cast<std::int64_t>(height),
                                      test::tx_of({test::sealed_output(public_key_, test::amount_plaintext(flames))})));
    env_.node.set("GET", "/info", HttpReply::ok("{\"blocks\":" + std::to_string(height + 5) + "}"));
  }
  // Answers the whole list to every query, as a node that does not know from_height.
  void serve_whole() {
    for (const char* path : {"/all_transactions", "/all_transactions?*"})
      env_.node.set_handler("GET", path, [this](const fake::ReceivedRequest&) { return HttpReply::ok(chain_.dump()); });
  }
  std::vector<std::string> paths() { return env_.node.take_paths("/all_transactions"); }
  Result<double> balance() { return test::run_task(get_vorl_balance(keys_)); }

  test::TempHome home_;
  test::NodeOverTor env_;
  vault::WalletKeys keys_;
  std::vector<std::uint8_t> public_key_;
  Json chain_ = Json::array();
};

TEST_F(StartHeight, NothingBelowTheStartIsAskedForOrCounted) {
  add_coin(10, 1000);  // below the start: it cannot be this wallet's, and is not looked at
  add_coin(50, 20);
  add_coin(60, 300);
  serve_whole();
  keys_.start_height = 50;
  EXPECT_EQ(balance(), Result<double>(320 / 1e9));
  EXPECT_EQ(paths(), std::vector<std::string>{"/all_transactions?from_height=50"});
  const auto h = test::run_task(get_history(keys_));
  ASSERT_TRUE(h.has_value()) << h.error();
  EXPECT_EQ(h->size(), 2u);
  paths();

  // The refresh goes on from the scan file, never below the start either.
  add_coin(70, 4000);
  EXPECT_EQ(balance(), Result<double>(4320 / 1e9));
  EXPECT_EQ(paths(), std::vector<std::string>{"/all_transactions?from_height=60"});
}

TEST_F(StartHeight, WithoutAStartEverythingIsRead) {
  add_coin(10, 1000);
  add_coin(60, 300);
  serve_whole();
  EXPECT_EQ(balance(), Result<double>(1300 / 1e9));
  EXPECT_EQ(paths(), std::vector<std::string>{"/all_transactions"});
}

}  // namespace
}  // namespace vorl::ledger
