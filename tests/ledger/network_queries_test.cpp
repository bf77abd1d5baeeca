// The three node queries against the fake node behind the fake Tor network.
#include "ledger/network_queries.h"

#include <gtest/gtest.h>

#include "fakes/node_over_tor.h"

namespace vorl {
namespace {

using fake::HttpReply;

// gtest builds a new fixture object for each test, so env is constructed before the test body runs
// and destroyed after it. The queries take no arguments; a test steers them by setting the node's
// reply for a path first.
class NetworkQueriesTest : public ::testing::Test {
 protected:
  test::NodeOverTor env;
};

// A body that is not a plain unsigned integer yields a successful 0, not an error, so a real
// supply of 0 looks the same to the caller. Whitespace around the number is accepted.
// 18446744073709551615, the largest 64-bit value, is read, while one more gives 0 instead of
// wrapping.
TEST_F(NetworkQueriesTest, TotalSupplyIsAStrictBareUnsignedInteger) {
  struct Case {
    const char* body;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"50000000000", 50000000000ull}, {" 18446744073709551615\n", 18446744073709551615ull},
      {"0", 0},                        {"null", 0},
      {"\"42\"", 0},                   {"42.5", 0},
      {"42.0", 0},                     {"-1", 0},
      {"{\"supply\":1}", 0},           {"42 garbage", 0},
      {"18446744073709551616", 0},     {"", 0},
  };
  for (const auto& c : cases) {
    env.node.set("GET", "/supply", HttpReply::ok(c.body));
    EXPECT_EQ(test::run_task(get_total_supply()), c.expected) << c.body;
  }
}

// The dumped text is compared because member order is the point. Uppercase sorts before lowercase,
// so Alpha comes ahead of blocks, and objects inside arrays are sorted while array elements keep
// their places.
TEST_F(NetworkQueriesTest, NetworkInfoSortsMembersAtEveryLevel) {
  env.node.set("GET", "/info", HttpReply::ok(R"({"zeta":1,"blocks":120,"Alpha":{"b":[{"y":1,"x":2}],"a":null},"last_price_sats":950})"));
  auto info = test::run_task(get_network_info());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->dump(), R"({"Alpha":{"a":null,"b":[{"x":2,"y":1}]},"blocks":120,"last_price_sats":950,"zeta":1})");
  env.node.set("GET", "/info", HttpReply::ok("[3,\"x\"]"));
  EXPECT_EQ(test::run_task(get_network_info()), Json::parse("[3,\"x\"]"));
}

TEST_F(NetworkQueriesTest, InfoAsHtml) {
  env.node.set("GET", "/info", HttpReply::ok("<html>maintenance</html>"));
  ::testing::internal::CaptureStdout();
  auto info = test::run_task(get_network_info());
  std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(info);
  EXPECT_FALSE(info.error().empty());
  EXPECT_NE(log.find("❌ [JSON ERROR INFO] " + info.error() + " | Data: <html>maintenance</html>\n"), std::string::npos)
      << log;
  // The height query turns the same unparsable body into the fixed text err, not the parser's
  // message.
  EXPECT_EQ(test::run_task(get_current_block_height()), fail("err"));
}

// A node's answer nested far deeper than any real one: an error text for the page, a logged
// line in which the answer's control characters cannot forge other lines, and no crash.
TEST_F(NetworkQueriesTest, DeeplyNestedInfoIsAnError) {
  // The prefix {"blocks": fills 10 columns, so column 138 in the expected error is the 128th
  // opening bracket.
  const std::string deep = "{\"blocks\":" + std::string(10000, '[') + std::string(10000, ']') + "}";
  env.node.set("GET", "/info", HttpReply::ok(deep));
  ::testing::internal::CaptureStdout();
  auto info = test::run_task(get_network_info());
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(info, Result<Json>(fail("recursion limit exceeded at line 1, column 138")));
  EXPECT_EQ(test::run_task(get_current_block_height()), fail("err"));
  // The raw line break must reach the log as the visible characters \r\n, so the forged text stays
  // on the same line.
  env.node.set("GET", "/info", HttpReply::ok("<html>\r\n🎯 [TOR] forged</html>"));
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(test::run_task(get_network_info()).has_value());
  log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("| Data: <html>\\r\\n🎯 [TOR] forged</html>\n"), std::string::npos) << log;
}

// Valid JSON without a usable blocks member gives height 0 as a success; the failures above come
// from bodies that do not parse.
TEST_F(NetworkQueriesTest, BlockHeightShapes) {
  struct Case {
    const char* body;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {R"({"blocks":121})", 121}, {R"({"version":"x"})", 0}, {R"({"blocks":-3})", 0},
      {R"({"blocks":2.5})", 0},   {R"({"blocks":"7"})", 0},   {"[1,2]", 0},
  };
  for (const auto& c : cases) {
    env.node.set("GET", "/info", HttpReply::ok(c.body));
    EXPECT_EQ(test::run_task(get_current_block_height()), c.expected) << c.body;
  }
  // The info query does not require blocks, so the same object comes back unchanged.
  env.node.set("GET", "/info", HttpReply::ok(R"({"version":"x"})"));
  EXPECT_EQ(test::run_task(get_network_info()), Json::parse(R"({"version":"x"})"));
}

TEST_F(NetworkQueriesTest, A503FailsAllThree) {
  env.node.set("GET", "/info", HttpReply::status(503, "Service Unavailable", "busy"));
  env.node.set("GET", "/supply", HttpReply::status(503, "Service Unavailable", "busy"));
  // The error is the status line and headers, without the blank line or the body. Content-Length
  // is 4 because the body is busy.
  const std::string head =
      "Erreur HTTP: HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: 4\r\n"
      "Connection: close";
  EXPECT_EQ(test::run_task(get_network_info()), fail(head));
  EXPECT_EQ(test::run_task(get_total_supply()), fail(head));
  EXPECT_EQ(test::run_task(get_current_block_height()), fail(head));
}

}  // namespace
}  // namespace vorl
