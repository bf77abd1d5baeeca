// A new wallet records the node's height at its creation as where its scans start; a restored
// one, or one made while the node cannot tell its height, starts at 0. The record keeps it
// through the vault.
#include <gtest/gtest.h>

#include <chrono>

#include "fakes/node_over_tor.h"
#include "ledger/network_queries.h"
#include "support/call_command.h"
#include "support/error_text.h"
#include "support/temp_home.h"

namespace vorl::app {
namespace {

using fake::HttpReply;
using nlohmann::json;

class WalletStart : public ::testing::Test {
 protected:
  void TearDown() override { vorl::ledger::testing::set_start_height_wait(ledger::kStartHeightWait); }
  test::TempHome home;
  test::NodeOverTor env;
};

TEST_F(WalletStart, ANewWalletStartsAtTheNodesHeightARestoreAtZero) {
  env.node.set("GET", "/info", HttpReply::ok("{\"blocks\":1234,\"last_price_sats\":5}"));
  const auto made = test::call_command("generate_pro_wallet", json{{"phraseOption", nullptr}});
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(made->value("start_height", json()), json(1234));

  // Through the vault and back.
  ASSERT_TRUE(test::call_command("encrypt_vault", json{{"password", "hunter2"}, {"keysJsonString", made->dump()}}));
  const auto unlocked = test::call_command("unlock_vault", json{{"password", "hunter2"}});
  ASSERT_TRUE(unlocked.has_value()) << unlocked.error();
  EXPECT_TRUE(*unlocked == *made);  // not printed: the record holds secrets

  // The same phrase restored: its coins may be of any age.
  const auto restored = test::call_command("generate_pro_wallet", json{{"phraseOption", (*made)["mnemonic"]}});
  ASSERT_TRUE(restored.has_value()) << restored.error();
  EXPECT_FALSE(restored->contains("start_height"));
  auto without = *made;
  without.erase("start_height");
  EXPECT_TRUE(*restored == without);
}

TEST_F(WalletStart, ANodeThatCannotTellItsHeightNeverFailsTheCreation) {
  vorl::ledger::testing::set_start_height_wait(std::chrono::milliseconds(300));
  struct Case {
    const char* name;
    HttpReply reply;
  };
  const Case cases[] = {
      {"connection dropped", HttpReply::raw("")},
      {"refused", HttpReply::status(503, "Service Unavailable")},
      {"not JSON", HttpReply::ok("<html>")},
      {"no height", HttpReply::ok("{\"last_price_sats\":5}")},
      {"height 0", HttpReply::ok("{\"blocks\":0}")},
      {"too slow", HttpReply::ok("{\"blocks\":77}").after(std::chrono::milliseconds(1500))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.node.set("GET", "/info", c.reply);
    const auto start = std::chrono::steady_clock::now();
    const auto made = test::call_command("generate_pro_wallet", json::object());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_FALSE(made->contains("start_height"));
    EXPECT_EQ(made->size(), 8u);
  }
  // The slow answer's exchange, left to end by its own rules, holds the exchange queue until
  // then: the next exchange waits for it and gets its own answer.
  env.node.set("GET", "/supply", HttpReply::ok("42"));
  EXPECT_EQ(test::call_command("get_total_supply", json::object()), Result<Json>(Json(42)));
}

}  // namespace
}  // namespace vorl::app
