// The three node queries against the fake node behind the fake Tor network.
#include "ledger/network_queries.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

#include "crypto/hex.h"
#include "fakes/node_over_tor.h"
#include "support/error_text.h"

namespace vorl::ledger {
namespace {

using fake::HttpReply;

class NetworkQueriesTest : public ::testing::Test {
 protected:
  test::NodeOverTor env;
};

// An unreadable body is not an error here: the query succeeds with 0, which a caller cannot tell
// from a real supply of 0. White space around the number is accepted. 18446744073709551615 is the
// largest 64-bit value, and one more reads as 0 instead of being held at that maximum.
TEST_F(NetworkQueriesTest, TotalSupplyIsAStrictBareUnsignedInteger) {
  struct Case {
    const char* body;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"50000000000", 50000000000ull},
      {" 18446744073709551615\n", 18446744073709551615ull},
      {"0", 0},
      {"null", 0},
      {"\"42\"", 0},
      {"42.5", 0},
      {"42.0", 0},
      {"-1", 0},
      {"{\"supply\":1}", 0},
      {"42 garbage", 0},
      {"18446744073709551616", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    env.node.set("GET", "/supply", HttpReply::ok(c.body));
    EXPECT_EQ(test::run_task(get_total_supply()), c.expected) << c.body;
  }
}

// Members sort by byte value, so the capital in Alpha puts it before blocks, and the sorting
// reaches objects inside arrays: {"y":1,"x":2} comes back as {"x":2,"y":1}. An answer that is an
// array instead of an object is passed on as it is.
TEST_F(NetworkQueriesTest, NetworkInfoSortsMembersAtEveryLevel) {
  env.node.set(
      "GET", "/info",
      HttpReply::ok(R"({"zeta":1,"blocks":120,"Alpha":{"b":[{"y":1,"x":2}],"a":null},"last_price_sats":950})"));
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
  EXPECT_FALSE(info.error().text().empty());
  EXPECT_NE(log.find("❌ [JSON ERROR INFO] " + info.error().text() + " | Data: <html>maintenance</html>\n"),
            std::string::npos)
      << log;
  // The same unreadable body gives two different errors: get_network_info hands on the parser's
  // text, which is also logged, while the height query reduces it to err.
  EXPECT_EQ(test::run_task(get_current_block_height()), fail("err"));
}

// A node's answer nested far deeper than any real one: an error text for the page, a logged
// line in which the answer's control characters cannot forge other lines, and no crash.
TEST_F(NetworkQueriesTest, DeeplyNestedInfoIsAnError) {
  // The opening {"blocks": takes 10 characters, so column 138, counted from 1, is the 128th of the
  // 10000 opening brackets: reading stops there and never descends through the rest.
  const std::string deep = "{\"blocks\":" + std::string(10000, '[') + std::string(10000, ']') + "}";
  env.node.set("GET", "/info", HttpReply::ok(deep));
  ::testing::internal::CaptureStdout();
  auto info = test::run_task(get_network_info());
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(info, Result<Json>(fail("recursion limit exceeded at line 1, column 138")));
  EXPECT_EQ(test::run_task(get_current_block_height()), fail("err"));
  env.node.set("GET", "/info", HttpReply::ok("<html>\r\n🎯 [TOR] forged</html>"));
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(test::run_task(get_network_info()).has_value());
  log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("| Data: <html>\\r\\n🎯 [TOR] forged</html>\n"), std::string::npos) << log;
}

// A body that parses but has no usable blocks member gives height 0 and no error, whether the
// member is missing, negative, fractional or text, or the answer is no object at all.
TEST_F(NetworkQueriesTest, BlockHeightShapes) {
  struct Case {
    const char* body;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {R"({"blocks":121})", 121}, {R"({"version":"x"})", 0}, {R"({"blocks":-3})", 0},
      {R"({"blocks":2.5})", 0},   {R"({"blocks":"7"})", 0},  {"[1,2]", 0},
  };
  for (const auto& c : cases) {
    env.node.set("GET", "/info", HttpReply::ok(c.body));
    EXPECT_EQ(test::run_task(get_current_block_height()), c.expected) << c.body;
  }
  env.node.set("GET", "/info", HttpReply::ok(R"({"version":"x"})"));
  EXPECT_EQ(test::run_task(get_network_info()), Json::parse(R"({"version":"x"})"));
}

// The error is the response's head without its closing blank line, and the body is left out: the 4
// bytes of busy show up only as Content-Length. The height query passes this failure on whole and
// does not reduce it to err as it does for unreadable JSON.
TEST_F(NetworkQueriesTest, A503FailsAllThree) {
  env.node.set("GET", "/info", HttpReply::status(503, "Service Unavailable", "busy"));
  env.node.set("GET", "/supply", HttpReply::status(503, "Service Unavailable", "busy"));
  const std::string head =
      "Erreur HTTP: HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: 4\r\n"
      "Connection: close";
  EXPECT_EQ(test::run_task(get_network_info()), fail(head));
  EXPECT_EQ(test::run_task(get_total_supply()), fail(head));
  EXPECT_EQ(test::run_task(get_current_block_height()), fail(head));
}

}  // namespace
}  // namespace vorl::ledger

namespace vorl::ledger {
namespace {

// The ledger list is read while it arrives: what is certain to be unreadable stops the reading
// at once, and an endless element ends it at the entry bound, whatever the node keeps sending.
class StreamedLedgerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto kp = mlkem768::keygen();
    key_.emplace(*mlkem768::ExpandedSecretKey::from_secret_key(std::span(kp.secret_key.data(), kp.secret_key.size())));
    address_ = crypto::hex_encode(kp.public_key);
  }
  Result<ScannedLedger> fetch() { return test::run_task(fetch_scanned_ledger(&*key_, address_)); }

  test::NodeOverTor env;
  std::optional<mlkem768::ExpandedSecretKey> key_;
  std::string address_;
};

TEST_F(StreamedLedgerTest, ReadingStopsAsSoonAsTheListCannotBeRead) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* name;
    std::string start;
    std::string expected;
  };
  const Case cases[] = {
      {"not an array", "{\"a\":", "Erreur JSON"},
      {"broken element", "[1,,", "Erreur JSON"},
      {"endless element", "[{\"height\":1,\"x\":\"", std::string("Erreur lecture: transaction de plus de 16 Mio")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpReply endless;
    // The first part carries the head and one chunk whose size line is the length of start in hex:
    // for the 4 bytes of the broken element it reads 4.
    endless.parts.push_back("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + [&] {
      std::ostringstream size;
      size << std::hex << c.start.size();
      return size.str();
    }() + "\r\n" + c.start + "\r\n");
    const std::string chunk = "100000\r\n" + std::string(0x100000, 'a') + "\r\n";  // 1 MiB each
    // 40 parts of 0x100000 bytes make 40 MiB, well past the 16 MiB entry bound, sent 5 ms apart in
    // some 200 ms. No zero-length chunk follows, so a reader that waits for the list's end never
    // finds it.
    for (int i = 0; i < 40; ++i) endless.parts.push_back(chunk);
    endless.gap = std::chrono::milliseconds(5);
    env.node.set("GET", "/all_transactions", std::move(endless).then_silent());
    const auto start = Clock::now();
    const auto got = fetch();
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.expected);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  }
}

// The page is told how far the reading has come while the list arrives, then once at its end.
TEST_F(StreamedLedgerTest, ProgressEventsWhileTheListArrives) {
  std::vector<Json> events;
  std::mutex mu;
  // The sink refers to events and mu on this test's stack, so it has to be removed before they go
  // out of scope. The lock covers calls that come from another thread.
  set_scan_progress_sink([&](std::string_view name, const Json& payload) {
    std::lock_guard l(mu);
    EXPECT_EQ(name, "scan-progress");
    events.push_back(payload);
  });
  testing::set_scan_progress_interval(std::chrono::milliseconds(0));
  std::string body = "[";
  for (int i = 0; i < 50; ++i) body += std::string(i ? "," : "") + "{\"height\":" + std::to_string(i) + "}";
  body += "]";
  HttpReply reply = HttpReply::ok(body);
  std::string all;
  for (const auto& part : reply.parts) all += part.bytes();
  reply.parts.clear();
  // The joined reply is cut again every 200 bytes, regardless of where the head or an element
  // ends. The body alone is 691 bytes (10 objects of 12, 40 of 13, 49 commas, 2 brackets), which
  // makes at least four parts.
  for (std::size_t at = 0; at < all.size(); at += 200) reply.parts.push_back(all.substr(at, 200));
  reply.gap = std::chrono::milliseconds(2);
  env.node.set("GET", "/all_transactions", std::move(reply));
  ASSERT_TRUE(fetch().has_value());
  set_scan_progress_sink(nullptr);
  testing::set_scan_progress_interval(std::chrono::milliseconds(250));
  ASSERT_GE(events.size(), 3u);
  // Stops one short of the last event, which alone has done set. Each event is compared with its
  // successor, so the counts may stand still but not fall.
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["done"], false);
    EXPECT_EQ(events[i]["total_bytes"], body.size());
    EXPECT_LE(events[i]["bytes"].get<std::size_t>(), events[i + 1]["bytes"].get<std::size_t>());
    EXPECT_LE(events[i]["entries"].get<std::size_t>(), events[i + 1]["entries"].get<std::size_t>());
  }
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(
      events.back(),
      (Json{
          {"entries", 50}, {"bytes", body.size()}, {"total_bytes", body.size()}, {"seconds_left", 0}, {"done", true}}));
}

TEST_F(StreamedLedgerTest, AChunkedListReadsAsThePlainOne) {
  env.node.set("GET", "/all_transactions", HttpReply::chunked({"[1,{\"height\"", ":3}, ", "[]]  "}));
  const auto chunked = fetch();
  ASSERT_TRUE(chunked.has_value()) << chunked.error();
  // The three elements are read, but none of them has a transaction, so there is no entry to keep.
  EXPECT_TRUE(chunked->entries.empty());
  // The body [] would read as an empty list, so it is the status alone that makes this an error.
  env.node.set("GET", "/all_transactions", HttpReply::status(404, "Not Found", "[]"));
  EXPECT_TRUE(fetch().error().text().starts_with("Erreur HTTP: HTTP/1.1 404 Not Found"));
}

}  // namespace
}  // namespace vorl::ledger
