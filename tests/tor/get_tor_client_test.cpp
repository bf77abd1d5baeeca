// The bootstrap sequence of the shared Tor client, with the bootstrap attempt replaced.
#include "tor/tor_client.h"

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <chrono>
#include <future>

#include "fakes/node_over_tor.h"
#include "tor/socks_tor_client.h"

namespace vorl {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class GetTorClientTest : public ::testing::Test {
 protected:
  GetTorClientTest() { testing::reset_tor_client(); }
  ~GetTorClientTest() override {
    testing::set_tor_bootstrap(nullptr);
    testing::reset_tor_client();
  }
  // Fails the first `failures` attempts, then succeeds; counts attempts.
  void script(int failures, milliseconds each = milliseconds(0)) {
    testing::set_tor_bootstrap([this, failures, each]() -> asio::awaitable<Result<TorHandle>> {
      int n = ++attempts;
      if (each.count() > 0) {
        asio::steady_timer t(co_await asio::this_coro::executor, each);
        co_await t.async_wait(asio::use_awaitable);
      }
      if (n <= failures) co_return fail("échec simulé " + std::to_string(n));
      co_return make_socks_tor_client("127.0.0.1", 9);
    });
  }
  std::atomic<int> attempts{0};
};

TEST_F(GetTorClientTest, SuccessOnSecondAttempt) {
  script(1);
  ::testing::internal::CaptureStdout();
  auto start = Clock::now();
  auto client = test::run_task(get_tor_client());
  auto elapsed = Clock::now() - start;
  std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(client);
  EXPECT_EQ(attempts, 2);
  EXPECT_GE(elapsed, milliseconds(2900));
  EXPECT_EQ(count(log, "🧅 [TOR]"), 1u);
  EXPECT_NE(log.find("⚠️ [TOR] Bootstrap échoué (tentative 1/3) : échec simulé 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("✅ [TOR] Bootstrap réussi au bout de 2 tentative(s)\n"), std::string::npos) << log;
  EXPECT_EQ(count(log, "Bootstrap échoué"), 1u);
}

TEST_F(GetTorClientTest, ThreeFailuresThenARetryFromAttemptOne) {
  script(3);
  ::testing::internal::CaptureStdout();
  auto start = Clock::now();
  auto first = test::run_task(get_tor_client());
  auto elapsed = Clock::now() - start;
  auto second = test::run_task(get_tor_client());
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(first, fail("Impossible de démarrer Tor après 3 tentatives"));
  EXPECT_GE(elapsed, milliseconds(8900));  // the pause also follows the third failure
  for (int i = 1; i <= 3; ++i)
    EXPECT_NE(log.find("(tentative " + std::to_string(i) + "/3) : échec simulé " + std::to_string(i)),
              std::string::npos);
  ASSERT_TRUE(second);
  EXPECT_EQ(attempts, 4);
  EXPECT_EQ(count(log, "🧅 [TOR]"), 2u);  // the start line again for the new sequence
  EXPECT_NE(log.find("✅ [TOR] Bootstrap réussi au bout de 1 tentative(s)"), std::string::npos);
}

TEST_F(GetTorClientTest, ConcurrentFirstUsersShareOneBootstrapAndClonesAreCheap) {
  script(0, milliseconds(300));
  auto a = std::async(std::launch::async, [] { return test::run_task(get_tor_client()); });
  auto b = std::async(std::launch::async, [] { return test::run_task(get_tor_client()); });
  auto ra = a.get();
  auto rb = b.get();
  ASSERT_TRUE(ra);
  ASSERT_TRUE(rb);
  EXPECT_EQ(ra->get(), rb->get());
  EXPECT_EQ(attempts, 1);
  auto start = Clock::now();
  for (int i = 0; i < 100; ++i) {
    auto c = test::run_task(get_tor_client());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->get(), ra->get());
  }
  EXPECT_EQ(attempts, 1);
  EXPECT_LT(Clock::now() - start, milliseconds(2000));
}

// The first bootstrap opens the bridge on 9150; when the port is taken the failure is only
// logged and the client is still returned and stored.
TEST_F(GetTorClientTest, BridgeOnPort9150OrItsBindFailure) {
  asio::io_context io;
  asio::ip::tcp::acceptor probe(io);
  std::error_code ec;
  probe.open(asio::ip::tcp::v4(), ec);
  probe.bind({asio::ip::make_address("127.0.0.1"), 9150}, ec);
  const bool port_was_free = !ec;
  if (port_was_free) probe.listen();  // keep it taken: the bind failure path
  script(0);
  ::testing::internal::CaptureStdout();
  auto client = test::run_task(get_tor_client());
  auto again = test::run_task(get_tor_client());
  std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(client);
  ASSERT_TRUE(again);
  EXPECT_EQ(client->get(), again->get());
  EXPECT_EQ(count(log, "⚠️ [TOR] Impossible d'ouvrir le port 9150\n"), 1u) << log;
  EXPECT_EQ(count(log, "Micro-serveur SOCKS5"), 0u);
}

TEST_F(GetTorClientTest, BridgeOpensOnFirstSuccess) {
  asio::io_context io;
  asio::ip::tcp::acceptor probe(io);
  std::error_code ec;
  probe.open(asio::ip::tcp::v4(), ec);
  probe.bind({asio::ip::make_address("127.0.0.1"), 9150}, ec);
  probe.close();
  script(0);
  ::testing::internal::CaptureStdout();
  auto client = test::run_task(get_tor_client());
  std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(client);
  if (!ec) {
    EXPECT_NE(log.find("🥷 [PROXY] Micro-serveur SOCKS5 ouvert sur le port 9150 !\n"), std::string::npos) << log;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), 9150});
    const unsigned char greeting[] = {5, 1, 0};
    asio::write(s, asio::buffer(greeting));
    unsigned char reply[2] = {};
    asio::read(s, asio::buffer(reply));
    EXPECT_EQ(reply[0], 5);
    EXPECT_EQ(reply[1], 0);
  } else {
    // An earlier test of this process holds the port: the failure line stands in.
    EXPECT_NE(log.find("⚠️ [TOR] Impossible d'ouvrir le port 9150"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace vorl
