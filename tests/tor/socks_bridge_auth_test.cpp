// The wallet's bridge serves only its own clients: RFC 1929 credentials made at start, every
// other local program refused at the handshake, and idle handshakes dropped for newcomers when
// the slots run short.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <asio/read.hpp>
#include <asio/write.hpp>

#include "base/runtime.h"
#include "echo_server.h"
#include "fakes/fake_socks.h"
#include "net/socks5_client.h"
#include "support/run_task.h"
#include "tor/socks_bridge.h"
#include "tor/socks_tor_client.h"

namespace vorl::tor {
namespace {

using asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;

class SocksBridgeAuthTest : public ::testing::Test {
 protected:
  explicit SocksBridgeAuthTest(std::size_t bound = kBridgeMaxConnections) {
    start_runtime();
    tor.map("esplora.test", 443, echo.port());
    auto port = start_socks_bridge("127.0.0.1", 0, make_socks_tor_client("127.0.0.1", tor.port()),
                                   std::chrono::seconds(30), bound, wallet_bridge_credentials());
    EXPECT_TRUE(port);
    bridge = port.value_or(0);
  }
  tcp::socket connect() {
    tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), bridge});
    return s;
  }
  static Bytes read_rest(tcp::socket& s) {
    Bytes all;
    std::uint8_t buf[256];
    std::error_code ec;
    for (;;) {
      const std::size_t n = s.read_some(asio::buffer(buf), ec);
      all.insert(all.end(), buf, buf + n);
      if (ec) return all;
    }
  }
  static Bytes auth(const std::string& user, const std::string& password) {
    Bytes b{0x05, 0x01, 0x02, 0x01, static_cast<std::uint8_t>(user.size())};
    b.insert(b.end(), user.begin(), user.end());
    b.push_back(static_cast<std::uint8_t>(password.size()));
    b.insert(b.end(), password.begin(), password.end());
    return b;
  }
  static Bytes connect_request() {
    Bytes r{5, 1, 0, 3, 12};
    for (char c : std::string("esplora.test")) r.push_back(static_cast<std::uint8_t>(c));
    r.push_back(0x01);
    r.push_back(0xBB);
    return r;
  }
  // A whole tunnel with the wallet's credentials: true when the echo comes back.
  bool tunnel_works() {
    tcp::socket s(io);
    return tunnel_works(s);
  }
  // The same, and the tunnel then ended from this side and waited for until the bridge has
  // closed it: a slot still relaying a tunnel its client left is not an idle handshake, and on
  // a loaded machine a few of those would otherwise still hold every slot.
  bool tunnel_works_and_ends() {
    tcp::socket s(io);
    if (!tunnel_works(s)) return false;
    std::error_code ec;
    s.shutdown(tcp::socket::shutdown_send, ec);
    return !ec && read_rest(s).empty();
  }
  bool tunnel_works(tcp::socket& out) {
    tcp::socket s = connect();
    const auto& c = wallet_bridge_credentials();
    Bytes hello = auth(c.user, c.password), req = connect_request();
    hello.insert(hello.end(), req.begin(), req.end());
    std::error_code ec;
    asio::write(s, asio::buffer(hello), ec);
    Bytes reply(2 + 2 + 10);
    if (!ec) asio::read(s, asio::buffer(reply), ec);
    if (ec || reply != Bytes({5, 2, 1, 0, 5, 0, 0, 1, 0, 0, 0, 0, 0, 0})) return false;
    asio::write(s, asio::buffer(std::string("ping")), ec);
    std::string back(4, '\0');
    if (!ec) asio::read(s, asio::buffer(back), ec);
    out = std::move(s);
    return !ec && back == "ping";
  }

  asio::io_context io;
  fake::FakeSocks tor;
  test::EchoServer echo;
  std::uint16_t bridge = 0;
};

TEST_F(SocksBridgeAuthTest, CredentialsAreRandomHexAndInTheProxyUrl) {
  const auto& c = wallet_bridge_credentials();
  EXPECT_EQ(c.user.size(), 32u);
  EXPECT_EQ(c.password.size(), 32u);
  EXPECT_NE(c.user, c.password);
  EXPECT_EQ(c.user.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(wallet_bridge_proxy_url(),
            "socks5h://" + c.user + ":" + c.password + "@127.0.0.1:" + std::to_string(wallet_bridge_port()));
}

TEST_F(SocksBridgeAuthTest, OnlyTheWalletsCredentialsOpenATunnel) {
  ::testing::internal::CaptureStdout();
  {  // No authentication offered: no acceptable method.
    tcp::socket s = connect();
    asio::write(s, asio::buffer(Bytes{5, 1, 0}));
    EXPECT_EQ(read_rest(s), (Bytes{5, 0xFF}));
  }
  const auto& c = wallet_bridge_credentials();
  const std::string wrong_password = std::string(c.password.size(), c.password[0] == 'a' ? 'b' : 'a');
  for (const auto& [user, password] : std::vector<std::pair<std::string, std::string>>{{c.user, wrong_password},
                                                                                       {"x", c.password},
                                                                                       {c.user, c.password.substr(1)},
                                                                                       {"", ""},
                                                                                       {c.user + c.password, ""}}) {
    tcp::socket s = connect();
    Bytes b = auth(user, password), req = connect_request();
    b.insert(b.end(), req.begin(), req.end());
    asio::write(s, asio::buffer(b));
    EXPECT_EQ(read_rest(s), (Bytes{5, 2, 1, 1})) << user << " " << password;
  }
  // Tor's own way of isolating streams (any user name, method 02) is refused too.
  {
    tcp::socket s = connect();
    asio::write(s, asio::buffer(Bytes{5, 2, 0, 2}));
    Bytes head(2);
    asio::read(s, asio::buffer(head));
    EXPECT_EQ(head, (Bytes{5, 2}));
  }
  EXPECT_TRUE(tunnel_works());
  // And through the client the wallet itself uses.
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("❌ [PROXY] Client refusé : pas d'identifiants\n"), std::string::npos) << log;
  EXPECT_NE(log.find("❌ [PROXY] Client refusé : identifiants faux\n"), std::string::npos) << log;
  EXPECT_EQ(tor.connects(), std::vector<std::string>{"esplora.test:443"});  // only the one tunnel reached Tor
}

class SmallBridgeTest : public SocksBridgeAuthTest {
 protected:
  SmallBridgeTest() : SocksBridgeAuthTest(4) {}
};

// Idle connections holding every slot give way, oldest first, to a client that goes through.
TEST_F(SmallBridgeTest, IdleHandshakesAreDroppedForNewcomersOldestFirst) {
  std::vector<tcp::socket> idle;
  for (int i = 0; i < 4; ++i) idle.push_back(connect());
  EXPECT_TRUE(tunnel_works());
  // The oldest idle one was closed for it; the others still wait.
  EXPECT_TRUE(read_rest(idle[0]).empty());
  idle[1].non_blocking(true);
  std::uint8_t b;
  std::error_code ec;
  (void)idle[1].read_some(asio::buffer(&b, 1), ec);
  EXPECT_EQ(ec, asio::error::would_block);
  // Twenty more newcomers, each through, while idle ones keep arriving in between.
  for (int i = 0; i < 20; ++i) {
    idle.push_back(connect());
    EXPECT_TRUE(tunnel_works_and_ends()) << i;
  }
}

}  // namespace
}  // namespace vorl::tor
