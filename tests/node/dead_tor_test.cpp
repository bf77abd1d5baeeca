// A tor that dies while a node exchange is opening its stream is replaced within that exchange.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "fakes/node_over_tor.h"
#include "node/tor_fetch.h"
#include "support/error_text.h"
#include "tor/socks_tor_client.h"
#include "tor/tor_client.h"

namespace vorl::node {
namespace {

// A client whose tor dies as the first stream is asked of it.
class DyingClient final : public tor::TorClient {
 public:
  asio::awaitable<Result<asio::ip::tcp::socket>> open_stream(std::string, std::uint16_t) override {
    up = false;
    co_return fail("fin de flux inattendue");
  }
  bool alive() override { return up; }
  std::atomic<bool> up{true};
};

TEST(DeadTor, ATorThatDiesDuringACallIsReplacedWithinIt) {
  test::NodeOverTor env;
  env.node.set("GET", "/info", fake::HttpReply::ok(R"({"blocks":5})"));
  auto dying = std::make_shared<DyingClient>();
  std::atomic<int> bootstraps{0};
  const std::uint16_t socks_port = env.socks.port();
  tor::testing::set_tor_bootstrap([&bootstraps, dying, socks_port]() -> asio::awaitable<Result<tor::TorHandle>> {
    if (++bootstraps == 1) co_return tor::TorHandle(dying);
    co_return tor::make_socks_tor_client("127.0.0.1", socks_port);
  });
  ::testing::internal::CaptureStdout();
  const auto start = std::chrono::steady_clock::now();
  auto answer = test::run_task(tor_fetch("GET", "/info"));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const std::string log = ::testing::internal::GetCapturedStdout();
  tor::testing::set_tor_bootstrap(nullptr);
  ASSERT_TRUE(answer) << answer.error() << "\n" << log;
  EXPECT_EQ(*answer, R"({"blocks":5})");
  EXPECT_EQ(bootstraps, 2);
  EXPECT_NE(log.find("⚠️ [TOR] Le processus Tor s'est arrêté : redémarrage\n"), std::string::npos) << log;
  EXPECT_NE(log.find("(Tentative 2/3)"), std::string::npos) << log;
  EXPECT_EQ(log.find("(Tentative 3/3)"), std::string::npos) << log;
  EXPECT_LT(elapsed, std::chrono::seconds(2));  // no pause before the new tor's attempt
}

}  // namespace
}  // namespace vorl::node
