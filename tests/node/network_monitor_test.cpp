// The network monitor against the fake node: events on the first successful poll and on
// growth only.
#include "node/network_monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "fakes/node_over_tor.h"

namespace vorl::node {
namespace {

using fake::HttpReply;
using std::chrono::milliseconds;

TEST(BlocksInInfo, OnlyNonNegativeIntegers) {
  EXPECT_EQ(blocks_in_info(R"({"blocks":120})"), 120u);
  EXPECT_EQ(blocks_in_info(R"({"blocks":0,"x":[1]})"), 0u);
  // 2^64 - 1, the largest height an unsigned 64-bit integer can hold.
  EXPECT_EQ(blocks_in_info(R"({"blocks":18446744073709551615})"), 18446744073709551615ull);
  EXPECT_EQ(blocks_in_info(R"({"blocks":"121"})"), std::nullopt);
  EXPECT_EQ(blocks_in_info(R"({"blocks":-5})"), std::nullopt);
  EXPECT_EQ(blocks_in_info(R"({"blocks":12.5})"), std::nullopt);
  EXPECT_EQ(blocks_in_info(R"({"blocks":null})"), std::nullopt);
  EXPECT_EQ(blocks_in_info(R"({"height":5})"), std::nullopt);
  // Valid JSON that is not an object, and text that is not JSON at all, both give no height
  // instead of throwing.
  EXPECT_EQ(blocks_in_info("[120]"), std::nullopt);
  EXPECT_EQ(blocks_in_info("<html>"), std::nullopt);
}

class MonitorTest : public ::testing::Test {
 protected:
  // Runs `polls` polls 20 ms apart; the node answers `answers` in turn (the last one repeats).
  int events_for(std::vector<HttpReply> answers, std::uint64_t polls) {
    // Shared ownership, because the handler stays installed in the fake node after this function
    // has returned.
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    env.node.set_handler("GET", "/info", [answers, next](const fake::ReceivedRequest&) {
      std::size_t i = next->fetch_add(1);
      // With 4 answers, the fifth poll and later ones get index 3. The list must hold at least one
      // answer, since size() - 1 would wrap around on an empty one.
      return answers[std::min(i, answers.size() - 1)];
    });
    auto count = std::make_shared<std::atomic<int>>(0);
    EventSink sink = [count](std::string_view name, const Json& payload) {
      EXPECT_EQ(name, "network-update");
      EXPECT_TRUE(payload.is_null());
      ++*count;
    };
    // Returns once the given number of polls is done, so the count read next is final.
    test::run_task(run_network_monitor(sink, milliseconds(20), polls));
    return count->load();
  }
  test::NodeOverTor env;
};

TEST_F(MonitorTest, FirstSuccessfulPollAndGrowthOnly) {
  auto info = [](std::string blocks) { return HttpReply::ok("{\"blocks\":" + blocks + ",\"version\":\"x\"}"); };
  // The first 120 emits, its repeat does not, 121 emits as growth and its repeat does not: 2
  // events.
  EXPECT_EQ(events_for({info("120"), info("120"), info("121"), info("121")}, 4), 2);
}

TEST_F(MonitorTest, NoEventForTextNegativeOrFailedPolls) {
  auto info = [](std::string blocks) { return HttpReply::ok("{\"blocks\":" + blocks + "}"); };
  // The first six answers carry no usable height: a string, a negative, a number written as a
  // float though its value is whole, an empty answer, a 503 and a page of HTML.
  EXPECT_EQ(events_for({info("\"130\""), info("-4"), info("12.0"), HttpReply::raw(""),
                        HttpReply::status(503, "Service Unavailable"), HttpReply::ok("<html></html>"), info("5"),
                        info("4"), info("5"), info("6")},
                       10),
            2);  // 5 (first valid height), then 6; 4 and the second 5 do not exceed 5
}

TEST_F(MonitorTest, NoEventWhileTheNodeIsDown) {
  env.socks.refuse(test::kTestNodeHost, 8100);
  EXPECT_EQ(events_for({HttpReply::ok("{\"blocks\":9}")}, 1), 0);  // three refused attempts, swallowed
  env.socks.map(test::kTestNodeHost, 8100, env.node.port());
  // Each call to events_for runs a new monitor with no height seen yet, so 9 counts as a first
  // success.
  EXPECT_EQ(events_for({HttpReply::ok("{\"blocks\":9}")}, 1), 1);  // back: the first successful poll emits
}

TEST_F(MonitorTest, AFailingSinkDoesNotStopTheMonitor) {
  env.node.set("GET", "/info", HttpReply::ok("{\"blocks\":1}"));
  int calls = 0;
  std::uint64_t height = 0;
  // The height rises with each request (1, 2, 3), so each of the three polls has something to
  // emit.
  env.node.set_handler("GET", "/info", [&height](const fake::ReceivedRequest&) {
    return HttpReply::ok("{\"blocks\":" + std::to_string(++height) + "}");
  });
  EventSink sink = [&calls](std::string_view, const Json&) {
    ++calls;
    // Three calls can only be counted if the monitor catches this exception and polls again.
    throw std::runtime_error("page gone");
  };
  test::run_task(run_network_monitor(sink, milliseconds(10), 3));
  EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace vorl::node
