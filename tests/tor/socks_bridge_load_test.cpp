// The SOCKS5 bridge under load on loopback: a thousand relayed connections at once, each
// checked byte for byte through the bridge, the fake Tor network and an echo server, while a
// thousand idle connections wait to be closed by the handshake bound.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "base/runtime.h"
#include "echo_server.h"
#include "fakes/fake_socks.h"
#include "support/error_text.h"
#include "tor/socks_bridge.h"
#include "tor/socks_tor_client.h"

namespace vorl::tor {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

constexpr int kRelayed = 1000;
constexpr int kIdle = 1000;
constexpr std::size_t kPayload = 16 * 1024;  // each way, per relayed connection
// Well above what a relayed client needs on a busy machine: a single client thread starts all
// 2,000 connections, and at 500 ms a loaded machine saw up to a fifth of the relayed handshakes
// cut by the bound (the client's lag, not the bridge's). The idle ones wait this long.
constexpr auto kHandshakeLimit = std::chrono::seconds(5);

// The bytes client `i` sends: different for every client and every offset, so a byte crossing
// to another connection or out of place is seen.
std::vector<std::uint8_t> payload(int i) {
  std::vector<std::uint8_t> p(kPayload);
  std::uint32_t x = 0x9E3779B9u * static_cast<std::uint32_t>(i + 1);
  for (auto& b : p) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return p;
}

long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Tally {
  std::atomic<int> relayed_ok{0};
  std::atomic<int> relayed_bad{0};
  std::atomic<int> idle_closed{0};
  std::atomic<int> idle_early{0};  // closed before the handshake bound: starved out, not timed out
};

asio::awaitable<void> relayed_client(std::uint16_t port, int i, Tally& t) {
  auto ex = co_await asio::this_coro::executor;
  tcp::socket s(ex);
  auto [cec] = co_await s.async_connect({asio::ip::make_address("127.0.0.1"), port}, use_tuple);
  std::vector<std::uint8_t> req{5, 1, 0, 5, 1, 0, 3, 12};
  for (char c : std::string("esplora.test")) req.push_back(static_cast<std::uint8_t>(c));
  req.push_back(0x01);
  req.push_back(0xBB);
  std::vector<std::uint8_t> reply(12);
  bool ok = !cec;
  if (ok) {
    auto [wec, wn] = co_await asio::async_write(s, asio::buffer(req), use_tuple);
    auto [rec, rn] = co_await asio::async_read(s, asio::buffer(reply), use_tuple);
    ok = !wec && !rec && reply[0] == 5 && reply[1] == 0 && reply[2] == 5 && reply[3] == 0;
  }
  if (ok) {
    const auto sent = payload(i);
    std::vector<std::uint8_t> back(kPayload);
    // Written whole before reading: far less than the socket buffers hold on every hop.
    auto [wec, wn] = co_await asio::async_write(s, asio::buffer(sent), use_tuple);
    auto [rec, rn] = co_await asio::async_read(s, asio::buffer(back), use_tuple);
    ok = !wec && wn == kPayload && !rec && rn == kPayload && back == sent;
  }
  (ok ? t.relayed_ok : t.relayed_bad)++;
}

asio::awaitable<void> idle_client(std::uint16_t port, Tally& t) {
  auto ex = co_await asio::this_coro::executor;
  tcp::socket s(ex);
  // Taken before connecting: the bridge's clock for this connection cannot start earlier, and
  // this busy client thread may resume late after the connection is made.
  const auto start = Clock::now();
  auto [cec] = co_await s.async_connect({asio::ip::make_address("127.0.0.1"), port}, use_tuple);
  if (cec) co_return;
  std::uint8_t b;
  auto [ec, n] = co_await s.async_read_some(asio::buffer(&b, 1), use_tuple);
  (void)n;
  if (ec && Clock::now() - start >= kHandshakeLimit) t.idle_closed++;
  else t.idle_early++;
}

TEST(SocksBridgeLoad, AThousandRelayedAndAThousandIdleConnections) {
  start_runtime();
  // Every relayed connection is four sockets in this process (client, bridge, fake Tor, echo).
  if (raise_open_file_limit() < 4 * (kRelayed + kIdle) + 256) GTEST_SKIP() << "too few open files allowed";
  fake::FakeSocks tor;
  test::EchoServer echo;
  tor.map("esplora.test", 443, echo.port());
  const long rss_before = peak_rss_kib();
  // The bound on connections is the product's business (a handful of wallet connections); here
  // it is set above the load so that the relay itself is what is measured.
  auto bound = start_socks_bridge("127.0.0.1", 0, make_socks_tor_client("127.0.0.1", tor.port()), kHandshakeLimit,
                                  kRelayed + kIdle + 16);
  ASSERT_TRUE(bound) << bound.error();

  asio::io_context clients;
  Tally t;
  for (int i = 0; i < kIdle; ++i) asio::co_spawn(clients, idle_client(*bound, t), asio::detached);
  for (int i = 0; i < kRelayed; ++i) asio::co_spawn(clients, relayed_client(*bound, i, t), asio::detached);
  const auto start = Clock::now();
  clients.run();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);

  EXPECT_EQ(t.relayed_ok, kRelayed);
  EXPECT_EQ(t.relayed_bad, 0);
  EXPECT_EQ(t.idle_closed, kIdle);
  EXPECT_EQ(t.idle_early, 0);
  const long rss_after = peak_rss_kib();
  // Bounded: a few buffers per connection, not a copy of the traffic (32 MiB crossed each way).
  EXPECT_LT(rss_after, 1024L * 1024);
  std::printf("bridge load: %d relayed (%zu KiB each way) + %d idle in %lld ms; peak RSS %ld MiB (%ld MiB before)\n",
              kRelayed, kPayload / 1024, kIdle, static_cast<long long>(elapsed.count()), rss_after / 1024,
              rss_before / 1024);
}

}  // namespace
}  // namespace vorl::tor
