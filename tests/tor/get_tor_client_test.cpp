// The bootstrap sequence of the shared Tor client, with the bootstrap attempt replaced.
#include "support/error_text.h"
#include "tor/tor_client.h"

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "base/runtime.h"
#include "echo_server.h"
#include "fakes/fake_socks.h"
#include "fakes/node_over_tor.h"
#include "tor/socks_bridge.h"
#include "tor/socks_tor_client.h"
#include "tor/tor_error.h"

namespace vorl::tor {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Restarts the search one byte after each hit, so overlapping matches count too: "aa" occurs twice
// in "aaa". A needle that is absent gives 0.
std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The wallet's bridge's greeting with its credentials (RFC 1929), as its own clients send it.
std::vector<std::uint8_t> wallet_greeting() {
  const auto& c = wallet_bridge_credentials();
  // Version 5 with one method offered, 2 (user name and password), then sub-negotiation version 1
  // and the length of the user name. The length fields are one byte wide, so neither credential
  // may exceed 255 bytes. Both messages go out together, without waiting for the server to pick
  // the method.
  std::vector<std::uint8_t> b{5, 1, 2, 1, static_cast<std::uint8_t>(c.user.size())};
  b.insert(b.end(), c.user.begin(), c.user.end());
  b.push_back(static_cast<std::uint8_t>(c.password.size()));
  b.insert(b.end(), c.password.begin(), c.password.end());
  return b;
}

// The Tor client under test is shared by the whole process, so it is reset on both sides of a
// test; otherwise a client left by one test would satisfy the next without a bootstrap.
class GetTorClientTest : public ::testing::Test {
 protected:
  GetTorClientTest() { testing::reset_tor_client(); }
  ~GetTorClientTest() override {
    // The hook set by script() captures this fixture, so it has to be gone before the attempt
    // counter is destroyed.
    testing::set_tor_bootstrap(nullptr);
    testing::reset_tor_client();
  }
  // Fails the first `failures` attempts, then succeeds; counts attempts.
  void script(int failures, milliseconds each = milliseconds(0)) {
    testing::set_tor_bootstrap([this, failures, each]() -> asio::awaitable<Result<TorHandle>> {
      // The number is taken before the wait and kept in the coroutine, so the failure text names
      // the attempt that produced it. With script(1), attempt 1 fails and attempt 2 returns a
      // client.
      int n = ++attempts;
      if (each.count() > 0) {
        asio::steady_timer t(co_await asio::this_coro::executor, each);
        co_await t.async_wait(asio::use_awaitable);
      }
      if (n <= failures) co_return fail("échec simulé " + std::to_string(n));
      co_return make_socks_tor_client("127.0.0.1", 9);
    });
  }
  // Atomic because the bootstrap may run on a different thread from the one that checks the count.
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
  // The scripted attempts themselves take no time, so what is measured is the pause after the
  // single failure.
  EXPECT_GE(elapsed, milliseconds(2900));
  // The start line belongs to the sequence, not to the attempt: two attempts, one line.
  EXPECT_EQ(count(log, "🧅 [TOR]"), 1u);
  EXPECT_NE(log.find("⚠️ [TOR] Bootstrap échoué (tentative 1/3) : échec simulé 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("✅ [TOR] Bootstrap réussi au bout de 2 tentative(s)\n"), std::string::npos) << log;
  EXPECT_EQ(count(log, "Bootstrap échoué"), 1u);
}

TEST_F(GetTorClientTest, ThreeFailuresThenARetryFromAttemptOne) {
  // Attempts 1 to 3 use up the first call; the second call makes attempt 4, which succeeds. The
  // success line still says 1, because the number in the log starts again with each sequence while
  // the fixture's counter runs on.
  script(3);
  ::testing::internal::CaptureStdout();
  auto start = Clock::now();
  auto first = test::run_task(get_tor_client());
  auto elapsed = Clock::now() - start;
  auto second = test::run_task(get_tor_client());
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(first, fail("Impossible de démarrer Tor après 3 tentatives"));
  // Stops here if the call succeeded, since there would be no error to inspect below.
  ASSERT_FALSE(first);
  EXPECT_TRUE(first.error().is(TorError::StartFailed));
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
  // Long enough for the second thread to ask while the first attempt is still running.
  script(0, milliseconds(300));
  auto a = std::async(std::launch::async, [] { return test::run_task(get_tor_client()); });
  auto b = std::async(std::launch::async, [] { return test::run_task(get_tor_client()); });
  auto ra = a.get();
  auto rb = b.get();
  ASSERT_TRUE(ra);
  ASSERT_TRUE(rb);
  // Equal pointers show one client behind both handles, not two equivalent ones.
  EXPECT_EQ(ra->get(), rb->get());
  EXPECT_EQ(attempts, 1);
  auto start = Clock::now();
  for (int i = 0; i < 100; ++i) {
    auto c = test::run_task(get_tor_client());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->get(), ra->get());
  }
  EXPECT_EQ(attempts, 1);
  // A bootstrap per call would take 100 × 300 ms = 30 s, so the bound is loose enough for a slow
  // machine and still tells the two cases apart.
  EXPECT_LT(Clock::now() - start, milliseconds(2000));
}

// A client whose liveness the test decides, as a tor process that may die.
class MortalClient final : public TorClient {
 public:
  asio::awaitable<Result<asio::ip::tcp::socket>> open_stream(std::string, std::uint16_t) override {
    co_return fail("mort");
  }
  bool alive() override { return up; }
  std::atomic<bool> up{true};
};

// Calls a and b share the client of attempt 1; once the flag drops, c triggers attempt 2 and d
// reuses its result.
TEST_F(GetTorClientTest, AClientWhoseTorDiedIsReplacedByTheNextCall) {
  auto mortal = std::make_shared<MortalClient>();
  testing::set_tor_bootstrap([this, mortal]() -> asio::awaitable<Result<TorHandle>> {
    if (++attempts == 1) co_return TorHandle(mortal);
    co_return make_socks_tor_client("127.0.0.1", 9);
  });
  ::testing::internal::CaptureStdout();
  auto a = test::run_task(get_tor_client());
  auto b = test::run_task(get_tor_client());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->get(), b->get());
  mortal->up = false;
  auto c = test::run_task(get_tor_client());
  auto d = test::run_task(get_tor_client());
  std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(c && d);
  // Comparing addresses is sound because the first client is still held by a, so its memory cannot
  // have been reused for the second.
  EXPECT_NE(c->get(), a->get());
  EXPECT_EQ(c->get(), d->get());
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(count(log, "⚠️ [TOR] Le processus Tor s'est arrêté : redémarrage\n"), 1u) << log;
}

// The bridge opens before Tor exists. A connection made then (the page's price request at
// start-up) is held until the bootstrap ends and then relayed; when the port the bridge prefers
// is taken by another program, it listens elsewhere and nothing reaches that program.
TEST_F(GetTorClientTest, BridgeHoldsEarlyConnectionsUntilTorIsReadyAndAvoidsATakenPort) {
  // The test thread blocks in synchronous socket calls below, so the bridge and the bootstrap have
  // to progress on another one.
  start_runtime();
  asio::io_context io;
  asio::ip::tcp::acceptor holder(io, {asio::ip::make_address("127.0.0.1"), 0});
  // Lets the accept at the end return would_block on an empty queue instead of waiting for a
  // connection that should not come.
  holder.non_blocking(true);
  const std::uint16_t taken = holder.local_endpoint().port();
  fake::FakeSocks tor;
  test::EchoServer echo;
  tor.map("prix.example", 443, echo.port());
  testing::set_tor_bootstrap([this, &tor]() -> asio::awaitable<Result<TorHandle>> {
    ++attempts;
    // Keeps Tor unavailable for a while, so that the request can arrive before the bootstrap ends.
    asio::steady_timer t(co_await asio::this_coro::executor, milliseconds(300));
    co_await t.async_wait(asio::use_awaitable);
    co_return make_socks_tor_client("127.0.0.1", tor.port());
  });
  ::testing::internal::CaptureStdout();
  auto port = open_bridge_preferring(taken, make_waiting_tor_client());
  ASSERT_TRUE(port);
  EXPECT_NE(*port, taken);

  asio::ip::tcp::socket s(io);
  s.connect({asio::ip::make_address("127.0.0.1"), *port});
  std::vector<std::uint8_t> req = wallet_greeting();
  // CONNECT request: version 5, command 1, a reserved zero, address type 3 (domain name) and the
  // name's length, 12 for "prix.example".
  for (std::uint8_t b : {5, 1, 0, 3, 12}) req.push_back(b);
  for (char ch : std::string("prix.example")) req.push_back(static_cast<std::uint8_t>(ch));
  // The port in network byte order: 0x01BB is 443.
  req.push_back(0x01);
  req.push_back(0xBB);
  asio::write(s, asio::buffer(req));
  // 2 bytes for the method choice, 2 for the authentication result and 10 for a CONNECT reply
  // carrying an IPv4 address.
  std::vector<std::uint8_t> reply(14);
  asio::read(s, asio::buffer(reply));  // method and authentication replies, then the CONNECT reply once Tor is up
  EXPECT_EQ(reply, (std::vector<std::uint8_t>{5, 2, 1, 0, 5, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
  asio::write(s, asio::buffer(std::string("prix?")));
  std::string back(5, '\0');
  asio::read(s, asio::buffer(back));
  EXPECT_EQ(back, "prix?");
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(tor.connects(), (std::vector<std::string>{"prix.example:443"}));
  EXPECT_NE(log.find("⚠️ [PROXY] Port " + std::to_string(taken) + " occupé : micro-serveur SOCKS5 ouvert sur le port " +
                     std::to_string(*port)),
            std::string::npos)
      << log;
  asio::ip::tcp::socket stray(io);
  std::error_code ec;
  holder.accept(stray, ec);
  // Connections wait in the listening queue until accepted, so an empty queue at the end covers
  // the whole test.
  EXPECT_EQ(ec, asio::error::would_block) << "a connection reached the other program's port";
}

TEST_F(GetTorClientTest, AConnectionHeldForTorIsRefusedWhenTorCannotStart) {
  start_runtime();
  // Uses up every attempt of one sequence, so the held connection meets the final failure.
  script(3);
  ::testing::internal::CaptureStdout();
  auto port = open_bridge_preferring(0, make_waiting_tor_client());
  ASSERT_TRUE(port);
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  s.connect({asio::ip::make_address("127.0.0.1"), *port});
  std::vector<std::uint8_t> req = wallet_greeting();
  for (std::uint8_t b : {5, 1, 0, 1, 10, 0, 0, 1, 0, 80}) req.push_back(b);
  asio::write(s, asio::buffer(req));
  std::vector<std::uint8_t> got;
  std::uint8_t buf[64];
  std::error_code ec;
  // Reads until the bridge closes its side; bytes that come with the final error are kept, because
  // the append precedes the check. A bridge that refused without closing would hang the test here.
  for (;;) {
    std::size_t n = s.read_some(asio::buffer(buf), ec);
    got.insert(got.end(), buf, buf + n);
    if (ec) break;
  }
  std::string log = ::testing::internal::GetCapturedStdout();
  // After the method and authentication replies, the CONNECT reply has 1 (general failure) as its
  // second byte, where a success has 0.
  EXPECT_EQ(got, (std::vector<std::uint8_t>{5, 2, 1, 0, 5, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(attempts, 3);
  EXPECT_NE(log.find("Impossible de démarrer Tor après 3 tentatives"), std::string::npos) << log;
}

}  // namespace
}  // namespace vorl::tor
