/*
 * Opens streams through a fake SOCKS5 proxy and checks what the client asks of it, what comes back
 * and how failures read. connect_via turns the connecting coroutine into a blocking call: the
 * runtime does the exchange while the test's thread waits. Where bytes are to flow, a test maps a
 * name to the port of its own acceptor, connects by that name and accepts the other end, then
 * compares the bytes and what the proxy recorded.
 */
#include "net/socks5_client.h"

#include <gtest/gtest.h>

#include <future>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "base/runtime.h"
#include "fakes/fake_socks.h"
#include "support/error_text.h"

namespace vorl::net {
namespace {

Result<asio::ip::tcp::socket> connect_via(std::uint16_t proxy, std::string host, std::uint16_t port,
                                          std::string isolation = {}) {
  start_runtime();
  // co_spawn hands its value over default-constructed first: go through an optional.
  using Out = std::optional<Result<asio::ip::tcp::socket>>;
  std::promise<Out> p;
  auto f = p.get_future();
  // Captures nothing and takes its arguments by value, so they live in the coroutine frame rather
  // than in the closure.
  auto task = [](std::uint16_t proxy, std::string host, std::uint16_t port,
                 std::string isolation) -> asio::awaitable<Out> {
    co_return Out(co_await socks5_connect("127.0.0.1", proxy, std::move(host), port, std::move(isolation)));
  };
  // p can be captured by reference because f.get() below keeps this frame waiting until the
  // handler has set the value.
  asio::co_spawn(runtime(), task(proxy, std::move(host), port, std::move(isolation)),
                 [&p](std::exception_ptr, Out r) { p.set_value(std::move(r)); });
  return std::move(*f.get());
}

TEST(Socks5Client, ConnectsThroughTheProxyByName) {
  asio::io_context io;
  asio::ip::tcp::acceptor target(io, {asio::ip::make_address("127.0.0.1"), 0});
  fake::FakeSocks proxy;
  proxy.map("node.onion", 8100, target.local_endpoint().port());
  auto s = connect_via(proxy.port(), "node.onion", 8100);
  ASSERT_TRUE(s) << s.error();
  // The listening socket queues the proxy's connection, so it can be accepted after the connect
  // has returned.
  auto peer = target.accept();
  asio::write(*s, asio::buffer("hi", 2));
  char got[2];
  asio::read(peer, asio::buffer(got));
  EXPECT_EQ(std::string(got, 2), "hi");
  EXPECT_EQ(proxy.connects(), (std::vector<std::string>{"node.onion:8100"}));
}

// Streams to different destinations carry different credentials, so Tor (IsolateSOCKSAuth)
// gives each its own circuits; without an isolation key no authentication is offered.
TEST(Socks5Client, IsolationKeyTravelsAsTheUserName) {
  asio::io_context io;
  asio::ip::tcp::acceptor target(io, {asio::ip::make_address("127.0.0.1"), 0});
  fake::FakeSocks proxy;
  proxy.map("node.onion", 8100, target.local_endpoint().port());
  proxy.map("esplora.example", 443, target.local_endpoint().port());
  auto a = connect_via(proxy.port(), "node.onion", 8100, "node.onion");
  auto b = connect_via(proxy.port(), "esplora.example", 443, "esplora.example");
  auto c = connect_via(proxy.port(), "node.onion", 8100);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(proxy.users(), (std::vector<std::string>{"node.onion", "esplora.example", ""}));
  asio::write(*b, asio::buffer("ok", 2));  // the stream works after the authentication step
  auto p1 = target.accept();
  // Connections leave the queue in the order they were made, so the second one accepted is the far
  // end of b.
  auto p2 = target.accept();
  char got[2];
  asio::read(p2, asio::buffer(got));
  EXPECT_EQ(std::string(got, 2), "ok");
}

TEST(Socks5Client, RefusalsBecomeReadableTexts) {
  fake::FakeSocks proxy;
  proxy.refuse("gone.onion", 8100, 0xF0);
  EXPECT_EQ(connect_via(proxy.port(), "gone.onion", 8100),
            fail("descripteur du service onion introuvable (SOCKS5 F0)"));
  // No mapping was given for this name, and the fake proxy answers 04 for it.
  EXPECT_EQ(connect_via(proxy.port(), "unmapped.example", 443), fail("hôte injoignable (SOCKS5 04)"));
  EXPECT_EQ(socks5_reply_text(0xF6), "adresse onion invalide (SOCKS5 F6)");
  EXPECT_EQ(socks5_reply_text(0x42), "erreur SOCKS inconnue (SOCKS5 42)");
}

TEST(Socks5Client, NoProxyListening) {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
  std::uint16_t port = a.local_endpoint().port();
  // The port was just bound and is now released, so the client is sent to a port without a
  // listener.
  a.close();
  auto r = connect_via(port, "x.onion", 1);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().text().empty());
}

}  // namespace
}  // namespace vorl::net
