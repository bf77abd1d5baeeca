// The local SOCKS5 bridge, byte for byte, over the fake Tor network.
#include "tor/socks_bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <asio/read.hpp>
#include <asio/write.hpp>

#include "base/runtime.h"
#include "echo_server.h"
#include "fakes/fake_socks.h"
#include "tor/socks_tor_client.h"

namespace vorl::tor {
namespace {

using asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// Speaks raw SOCKS5 to a bridge on loopback and checks both the bytes that come back and the lines
// it prints. A client's bytes go to the bridge, from there through a Tor client aimed at the fake
// SOCKS server, and on to the echo server for targets a test has mapped; an unmapped name is
// refused. Tests that relay data therefore map their target before asking for it. Tests that read
// the log start capturing before they connect and stop once they have seen the reply or the close,
// which relies on the bridge printing before it answers or closes.
const Bytes kSuccess{5, 0, 0, 1, 0, 0, 0, 0, 0, 0};
// Differs from kSuccess in the second byte alone: reply code 1, general failure. The client learns
// no more than that; the precise cause goes to the log.
const Bytes kFailure{5, 1, 0, 1, 0, 0, 0, 0, 0, 0};

class SocksBridgeTest : public ::testing::Test {
 protected:
  // The members below are built before this body runs, so tor already has its port. Port 0 lets
  // the system pick a free one, which comes back in the result. EXPECT is used because ASSERT
  // returns from the function, which a constructor does not allow.
  SocksBridgeTest() {
    start_runtime();
    auto bound = start_socks_bridge("127.0.0.1", 0, make_socks_tor_client("127.0.0.1", tor.port()),
                                    std::chrono::milliseconds(400));
    EXPECT_TRUE(bound);
    port = bound.value_or(0);
  }

  tcp::socket connect() {
    tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    return s;
  }
  // Blocks until exactly n bytes have come; if the bridge closes earlier, asio::read throws and
  // the test fails.
  static Bytes read_n(tcp::socket& s, std::size_t n) {
    Bytes b(n);
    asio::read(s, asio::buffer(b));
    return b;
  }
  // Everything until the bridge closes the connection.
  static Bytes read_rest(tcp::socket& s) {
    Bytes all;
    std::uint8_t buf[4096];
    std::error_code ec;
    for (;;) {
      // On an error n is 0, so the insert below adds nothing. A reset ends the loop just as an
      // orderly close does, so callers cannot tell the two apart.
      std::size_t n = s.read_some(asio::buffer(buf), ec);
      all.insert(all.end(), buf, buf + n);
      if (ec) return all;
    }
  }
  static void send(tcp::socket& s, const Bytes& b) { asio::write(s, asio::buffer(b)); }

  // Not run anywhere: the client sockets use blocking calls, and io is there because a socket
  // needs a context.
  asio::io_context io;
  fake::FakeSocks tor;
  test::EchoServer echo;
  std::uint16_t port = 0;
};

TEST_F(SocksBridgeTest, Ipv4TargetWithMethods00And02AndPort443) {
  tor.map("10.0.0.1", 443, echo.port());
  ::testing::internal::CaptureStdout();
  auto s = connect();
  // Two methods offered, 0 (no authentication) and 2 (user name and password); the bridge must
  // pick 0.
  send(s, {5, 2, 0, 2});
  EXPECT_EQ(read_n(s, 2), (Bytes{5, 0}));
  // CONNECT to an IPv4 address; the port is big-endian, 0x01 0xBB = 1 * 256 + 187 = 443.
  send(s, {5, 1, 0, 1, 10, 0, 0, 1, 0x01, 0xBB});
  EXPECT_EQ(read_n(s, 10), kSuccess);
  send(s, {'p', 'i', 'n', 'g'});
  EXPECT_EQ(read_n(s, 4), (Bytes{'p', 'i', 'n', 'g'}));
  s.close();
  // Both lines were written before the success reply this client has read.
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(tor.connects(), (std::vector<std::string>{"10.0.0.1:443"}));
  EXPECT_NE(log.find("🥷 [PROXY]"), std::string::npos);
  EXPECT_NE(log.find("10.0.0.1:443"), std::string::npos) << log;
  EXPECT_NE(log.find("✅ [PROXY] Tunnel Tor établi avec succès pour 10.0.0.1 !"), std::string::npos) << log;
}

TEST_F(SocksBridgeTest, DomainTargetRelaysALargePayloadBothWaysWithHalfClose) {
  tor.map("blockstream.info", 443, echo.port());
  auto s = connect();
  send(s, {5, 1, 0});
  EXPECT_EQ(read_n(s, 2), (Bytes{5, 0}));
  Bytes req{5, 1, 0x7F, 3, 16};  // any reserved byte is accepted
  for (char c : std::string("blockstream.info")) req.push_back(static_cast<std::uint8_t>(c));
  req.push_back(0x01);
  req.push_back(0xBB);
  send(s, req);
  ASSERT_EQ(read_n(s, 10), kSuccess);

  // The odd 17 bytes keep the size off any round buffer boundary, so a short last block is relayed
  // too.
  Bytes payload(3 * 1024 * 1024 + 17);
  // i * 7 alone repeats every 256 bytes, so a lost or swapped block could go unseen. Adding i >>
  // 10 shifts the pattern by one each KiB: offset 0 holds 0, offset 1024 holds 1.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7 + (i >> 10));
  // Written from a second thread while this one reads: the echo comes back during the sending, and
  // if nobody read it the buffers on the way would fill and both directions could stall.
  auto writer = std::async(std::launch::async, [&] {
    asio::write(s, asio::buffer(payload));
    s.shutdown(tcp::socket::shutdown_send);  // half-close: the echo still answers
  });
  Bytes back = read_rest(s);  // ends when the far side has closed too
  // Joins the writer before the payload is compared, and rethrows here if its write failed.
  writer.get();
  EXPECT_EQ(back.size(), payload.size());
  EXPECT_TRUE(back == payload);
  EXPECT_EQ(tor.connects(), (std::vector<std::string>{"blockstream.info:443"}));
}

TEST_F(SocksBridgeTest, RefusalsWithoutReply) {
  struct Case {
    const char* name;
    Bytes request;  // after the greeting
    const char* line;
  };
  // Each request follows a valid greeting, so the refusal comes from the request alone. A wrong
  // version byte (4) is reported with the same line as an unsupported command.
  const Case cases[] = {
      {"ipv6",
       {5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 80},
       "❌ [PROXY] Erreur: Type d'adresse IPv6 non supporté\n"},
      {"bind", {5, 2, 0, 1, 127, 0, 0, 1, 0, 80}, "❌ [PROXY] Erreur: Commande non supportée\n"},
      {"udp_associate", {5, 3, 0, 1, 127, 0, 0, 1, 0, 80}, "❌ [PROXY] Erreur: Commande non supportée\n"},
      {"request_version_4", {4, 1, 0, 1, 127, 0, 0, 1, 0, 80}, "❌ [PROXY] Erreur: Commande non supportée\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStdout();
    auto s = connect();
    send(s, {5, 1, 0});
    EXPECT_EQ(read_n(s, 2), (Bytes{5, 0}));
    send(s, c.request);
    EXPECT_TRUE(read_rest(s).empty());
    std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
  }
  // No case got as far as the Tor side: the refusal comes before any outgoing connection.
  EXPECT_TRUE(tor.connects().empty());
}

TEST_F(SocksBridgeTest, HttpRequestIsNotSocks5) {
  ::testing::internal::CaptureStdout();
  auto s = connect();
  std::string http = "GET / HTTP/1.1\r\nHost: 127.0.0.1:9150\r\n\r\n";
  // The first byte is 'G', not 5, which is enough to refuse it; no SOCKS reply is sent to a client
  // that does not speak the protocol.
  asio::write(s, asio::buffer(http));
  EXPECT_TRUE(read_rest(s).empty());
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("❌ [PROXY] Erreur: Ce n'est pas du SOCKS5\n"), std::string::npos) << log;
}

TEST_F(SocksBridgeTest, FailedTorConnectGetsTheFailureReply) {
  ::testing::internal::CaptureStdout();
  auto s = connect();
  send(s, {5, 1, 0});
  EXPECT_EQ(read_n(s, 2), (Bytes{5, 0}));
  Bytes req{5, 1, 0, 3, 9};
  for (char c : std::string("nowhere.x")) req.push_back(static_cast<std::uint8_t>(c));
  req.push_back(0);
  req.push_back(80);
  send(s, req);
  // Reading to the end checks two things at once: the ten failure bytes, and that the bridge then
  // closes.
  EXPECT_EQ(read_rest(s), kFailure);
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("❌ [PROXY]"), std::string::npos) << log;
  EXPECT_NE(log.find("nowhere.x"), std::string::npos) << log;
  EXPECT_NE(log.find("hôte injoignable (SOCKS5 04)"), std::string::npos) << log;
}

TEST_F(SocksBridgeTest, EarlyCloseAndIdleHandshakeEndQuietly) {
  ::testing::internal::CaptureStdout();
  {
    auto s = connect();
    send(s, {5});
  }  // closed in the middle of the greeting
  auto idle = connect();
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(read_rest(idle).empty());  // closed by the handshake limit (400 ms here)
  // 3 s is slack for a slow machine over the 400 ms limit; no lower bound is checked.
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(3000));
  auto trickle = connect();
  send(trickle, {5, 1, 0});
  EXPECT_EQ(read_n(trickle, 2), (Bytes{5, 0}));
  EXPECT_TRUE(read_rest(trickle).empty());  // the limit covers the whole request, not each byte
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(log.find("[PROXY]"), std::string::npos) << log;
}

// The domain is the client's bytes: a CR LF in it must not end the log line and start a forged one.
TEST_F(SocksBridgeTest, ControlCharactersInTheDomainAreEscapedInTheLog) {
  ::testing::internal::CaptureStdout();
  auto s = connect();
  send(s, {5, 1, 0});
  EXPECT_EQ(read_n(s, 2), (Bytes{5, 0}));
  const std::string host = "evil\r\n✅ [PROXY] Tunnel Tor établi avec succès pour forged !";
  // The length is a single byte, so the host text has to stay within 255 bytes.
  Bytes req{5, 1, 0, 3, static_cast<std::uint8_t>(host.size())};
  req.insert(req.end(), host.begin(), host.end());
  req.push_back(0);
  req.push_back(80);
  send(s, req);
  EXPECT_EQ(read_rest(s), kFailure);
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(log.find("\n✅ [PROXY] Tunnel Tor établi avec succès pour forged"), std::string::npos) << log;
  // The CR and LF must appear as the visible characters \r\n, so the forged text stays on the line
  // of the real entry.
  EXPECT_NE(log.find("evil\\r\\n✅ [PROXY]"), std::string::npos) << log;
}

// Connections beyond the bound are closed at once; a slot freed is a slot for the next one.
TEST_F(SocksBridgeTest, ConnectionsBeyondTheBoundAreClosedAtOnce) {
  constexpr std::size_t kBound = 3;
  // A second bridge beside the fixture's: its limit of 60 s keeps handshake timeouts out of the
  // picture, so a refusal here comes from the bound.
  auto bounded = start_socks_bridge("127.0.0.1", 0, make_socks_tor_client("127.0.0.1", tor.port()),
                                    std::chrono::milliseconds(60000), kBound);
  ASSERT_TRUE(bounded);
  tor.map("esplora.test", 443, echo.port());
  const auto open_tunnel = [&](tcp::socket& s) {
    s.connect({asio::ip::make_address("127.0.0.1"), *bounded});
    Bytes req{5, 1, 0, 5, 1, 0, 3, 12};
    for (char c : std::string("esplora.test")) req.push_back(static_cast<std::uint8_t>(c));
    req.push_back(0x01);
    req.push_back(0xBB);
    std::error_code ec;
    asio::write(s, asio::buffer(req), ec);  // a closed connection may refuse it
    // 12 bytes: the 2-byte method answer, then the 10-byte reply. reply[3] is therefore the reply
    // code, 0 for success.
    Bytes reply(12);
    if (!ec) asio::read(s, asio::buffer(reply), ec);
    return !ec && reply[3] == 0;
  };
  std::vector<tcp::socket> held;
  for (std::size_t i = 0; i < kBound; ++i) {
    held.emplace_back(io);
    // The full handshake is awaited, so each slot holds a working tunnel and not a pending
    // handshake before the extra client comes.
    ASSERT_TRUE(open_tunnel(held.back())) << i;
  }
  tcp::socket extra(io);
  EXPECT_FALSE(open_tunnel(extra));
  EXPECT_TRUE(read_rest(extra).empty());
  // The tunnels held are unharmed.
  send(held[0], {'o', 'k'});
  EXPECT_EQ(read_n(held[0], 2), (Bytes{'o', 'k'}));
  held[0].shutdown(tcp::socket::shutdown_send);
  EXPECT_EQ(read_rest(held[0]).size(), 0u);  // the far end has closed: the slot is being given back
  held[0].close();
  bool reopened = false;
  // Until the bridge has counted the closed one out (its task ends just after the close).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!reopened && std::chrono::steady_clock::now() < deadline) {
    tcp::socket again(io);
    reopened = open_tunnel(again);
    // Moved out of the loop's scope, or the new tunnel would be closed at the end of this round.
    if (reopened) held[0] = std::move(again);
  }
  EXPECT_TRUE(reopened);
}

TEST_F(SocksBridgeTest, ManyConnectionsAtOnce) {
  tor.map("esplora.test", 443, echo.port());
  std::vector<std::future<bool>> clients;
  for (int i = 0; i < 40; ++i) {
    // Each client has its own context and socket, so the threads share nothing but the port; the
    // result is returned and checked on the main thread.
    clients.push_back(std::async(std::launch::async, [this, i] {
      asio::io_context local;
      tcp::socket s(local);
      s.connect({asio::ip::make_address("127.0.0.1"), port});
      Bytes req{5, 1, 0, 5, 1, 0, 3, 12};
      for (char c : std::string("esplora.test")) req.push_back(static_cast<std::uint8_t>(c));
      req.push_back(0x01);
      req.push_back(0xBB);
      asio::write(s, asio::buffer(req));
      Bytes reply(12);
      asio::read(s, asio::buffer(reply));
      // A different text per client, so an echo delivered to the wrong connection does not match.
      std::string msg = "client " + std::to_string(i);
      asio::write(s, asio::buffer(msg));
      std::string back(msg.size(), '\0');
      asio::read(s, asio::buffer(back));
      return back == msg && reply[3] == 0;
    }));
  }
  for (auto& c : clients) EXPECT_TRUE(c.get());
}

}  // namespace
}  // namespace vorl::tor
