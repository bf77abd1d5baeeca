// The order book and swap commands as the page calls them: names, argument decoding, answers.
#include <gtest/gtest.h>

#include "fakes/node_over_tor.h"
#include "support/call_command.h"
#include "support/error_text.h"

namespace vorl::app {
namespace {

using fake::HttpReply;
using nlohmann::json;

// The steps share one fake node, so their order matters: the placed order is read back from the
// requests recorded so far, and the claim step needs that record emptied first.
TEST(SwapCommands, AnswerThePageWithTheirValues) {
  test::NodeOverTor env;
  const json order = {{"orderType", "buy"},   {"amount", 10},        {"price", 0.0001},
                      {"btcAddress", "tb1q"}, {"btcPubkey", "02ab"}, {"vorlAddress", "a1"}};
  auto placed = test::call_command("submit_order", order);
  ASSERT_TRUE(placed.has_value()) << placed.error();
  EXPECT_EQ(*placed, Json(nullptr));
  // at(0) throws when nothing reached /order, which fails the test here. The page's decimal values
  // go out as whole numbers: 10 becomes 10 x 1,000,000,000 flames, and 0.0001 becomes 0.0001 x
  // 100,000,000 = 10,000 sats.
  const auto body = Json::parse(env.node.requests_for("/order").at(0).body);
  EXPECT_EQ(body["amount_flames"], 10'000'000'000u);
  EXPECT_EQ(body["price_sats"], 10'000u);

  EXPECT_EQ(test::call_command("cancel_order", json{{"orderId", "0a1b2c3d"}}),
            Result<Json>(Json("Ordre annulé avec succès")));
  // This test sets no reply for either of these two queries, and the answer expected is an empty
  // list, not an error.
  EXPECT_EQ(test::call_command("get_dark_pool", json::object()), Result<Json>(Json::array()));
  EXPECT_EQ(test::call_command("get_active_swaps", json{{"btcAddress", "tb1q"}, {"vorlAddress", "a1"}}),
            Result<Json>(Json::array()));
  // The claim checks the secret before anything reaches the node.
  env.node.clear_requests();
  EXPECT_EQ(test::call_command("claim_vorlcoin_swap",
                               json{{"secret", "00"}, {"hash", "00"}, {"vorlAddress", "a1"}, {"amount", 1}}),
            Result<Json>(fail("❌ Le secret révélé par le DEX est un faux !")));
  // Must stay ahead of the refund call, so that only the claim's own traffic is judged.
  EXPECT_TRUE(env.node.requests().empty());
  EXPECT_EQ(test::call_command("refund_vorlcoin_swap", json{{"hash", "00"}, {"vorlAddress", "a1"}, {"amount", 1}}),
            Result<Json>(fail("Impossible de trouver les fonds verrouillés !")));
}

TEST(SwapCommands, RejectMalformedArguments) {
  struct Case {
    const char* name;
    json args;
    const char* error;
  };
  // Each message names a single argument: submit_order also lacks its price and addresses here,
  // yet only `amount` is reported. An absent key reads as missing, while a key present with null
  // is a type error, and the text "10" is not converted to a number.
  const Case cases[] = {
      {"cancel_order", json::object(),
       "invalid args `orderId` for command `cancel_order`: command cancel_order missing required key orderId"},
      {"submit_order",
       {{"orderType", "buy"}, {"amount", "10"}},
       "invalid args `amount` for command `submit_order`: invalid type: string \"10\", expected f64"},
      {"get_active_swaps",
       {{"btcAddress", "tb1q"}, {"vorlAddress", nullptr}},
       "invalid args `vorlAddress` for command `get_active_swaps`: invalid type: null, expected a string"},
      {"claim_vorlcoin_swap",
       {{"secret", "00"}, {"hash", "00"}, {"vorlAddress", "a1"}},
       "invalid args `amount` for command `claim_vorlcoin_swap`: command claim_vorlcoin_swap missing required key "
       "amount"},
      {"refund_vorlcoin_swap",
       {{"hash", 7}, {"vorlAddress", "a1"}, {"amount", 1}},
       "invalid args `hash` for command `refund_vorlcoin_swap`: invalid type: integer `7`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::call_command(c.name, c.args), Result<Json>(fail(c.error)));
  }
}

}  // namespace
}  // namespace vorl::app
