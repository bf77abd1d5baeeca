// Whether the node can be reached and why not: the kinds decided from what the SOCKS exchange
// said, and what the node exchange tells the page ("node-status") while it tries.
#include "node/node_reach.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "fakes/node_over_tor.h"
#include "support/run_task.h"
#include "tor/echo_server.h"
#include "tor/tor_status.h"

namespace vorl::node {
namespace {

using net::Socks5Failure;
using net::Socks5Outcome;

TEST(NodeReachKinds, FromTheSocksExchange) {
  struct Case {
    Socks5Outcome outcome;
    bool tor_connected;
    NodeUnreachable expected;
  };
  const auto refused = [](std::uint8_t code) { return Socks5Outcome{Socks5Failure::Refused, code}; };
  // A refusal is judged by its reply code: 03 points at Tor, F6 at the address. Where the exchange
  // recorded no failure, tor_connected decides between the onion service and Tor.
  std::vector<Case> cases = {
      {{Socks5Failure::ProxyUnreachable, 0}, true, NodeUnreachable::TorNotConnected},
      {{Socks5Failure::ProxyUnreachable, 0}, false, NodeUnreachable::TorNotConnected},
      {{Socks5Failure::ProxyProtocol, 0}, true, NodeUnreachable::TorNotConnected},
      {refused(0x03), true, NodeUnreachable::TorNotConnected},
      {refused(0xF6), true, NodeUnreachable::OnionAddressRefused},
      {{Socks5Failure::None, 0}, true, NodeUnreachable::OnionNotAnswering},  // out of time, Tor connected
      {{Socks5Failure::None, 0}, false, NodeUnreachable::TorNotConnected},   // out of time, Tor still connecting
  };
  // These replies all point at the onion service, 0x42 included, which socks5_reply_text reports
  // as an unknown error.
  for (std::uint8_t code : {0x01, 0x02, 0x04, 0x05, 0x06, 0x07, 0x08, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF7, 0x42})
    cases.push_back({refused(code), true, NodeUnreachable::OnionNotAnswering});
  for (const Case& c : cases) {
    // The casts print numbers; a std::uint8_t would be streamed as a character.
    SCOPED_TRACE(::testing::Message() << "failure " << int(c.outcome.failure) << " reply " << int(c.outcome.reply)
                                      << " tor " << c.tor_connected);
    EXPECT_EQ(classify_stream_failure(c.outcome, c.tor_connected), c.expected);
  }
}

TEST(NodeReachKinds, TextsAndNames) {
  EXPECT_EQ(to_json(NodeStatus{NodeState::Unreachable, NodeUnreachable::TorNotConnected}),
            (Json{{"state", "unreachable"},
                  {"reason", "tor"},
                  {"text", "Tor n'est pas connecté : le nœud ne peut pas être joint."}}));
  EXPECT_EQ(to_json(NodeStatus{NodeState::Trying, NodeUnreachable::OnionNotAnswering}),
            (Json{{"state", "trying"}, {"reason", "onion"}, {"text", "Le service onion du nœud ne répond pas."}}));
  EXPECT_EQ(to_json(NodeStatus{NodeState::Unreachable, NodeUnreachable::OnionAddressRefused}),
            (Json{{"state", "unreachable"},
                  {"reason", "address"},
                  {"text", "Tor refuse l'adresse onion du nœud : vérifiez-la dans les paramètres réseau."}}));
  EXPECT_EQ(to_json(NodeStatus{NodeState::Unreachable, NodeUnreachable::NodeAnswerUnusable}),
            (Json{{"state", "unreachable"},
                  {"reason", "node"},
                  {"text", "Le nœud répond, mais sa réponse est inutilisable."}}));
  // Without a reason the keys are still present and hold empty strings, so a reader need not test
  // for them.
  EXPECT_EQ(to_json(NodeStatus{NodeState::Reachable, std::nullopt}),
            (Json{{"state", "reachable"}, {"reason", ""}, {"text", ""}}));
}

// A loopback port where nothing listens.
std::uint16_t closed_port() {
  // Port 0 lets the system choose a free port, and the acceptor closes as it goes out of scope,
  // which leaves the returned number without a listener.
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  return a.local_endpoint().port();
}

using Opener = asio::awaitable<Result<asio::ip::tcp::socket>> (*)(Socks5Outcome*);
// Reduces the result to whether a stream was opened; the socket itself closes when this coroutine
// ends.
asio::awaitable<bool> opened_by(Opener open, Socks5Outcome* out) {
  auto stream = co_await open(out);
  co_return stream.has_value();
}

Socks5Outcome outcome_of(asio::awaitable<Result<asio::ip::tcp::socket>> (*open)(Socks5Outcome*), bool* opened) {
  // A preset that none of the cases expects: a client that left the outcome unwritten would fail
  // the checks instead of passing on a default value.
  Socks5Outcome outcome{Socks5Failure::Refused, 0x99};
  *opened = test::run_task(opened_by(open, &outcome));
  return outcome;
}

TEST(NodeReachKinds, TheSocksClientTellsHowItFailed) {
  // An opener is a plain function pointer, so the lambdas below cannot capture. Static locals can
  // be used in them without a capture.
  static fake::FakeSocks socks;
  static test::EchoServer echo;  // answers the greeting with itself: not a SOCKS5 proxy
  static std::uint16_t nothing = closed_port();
  static fake::FakeNode node;
  socks.map("mapped.onion", 8100, node.port());
  socks.refuse("silent.onion", 8100, 0xF2);
  bool opened = false;

  auto o = outcome_of(
      [](Socks5Outcome* out) { return net::socks5_connect("127.0.0.1", nothing, "a.onion", 8100, {}, out); }, &opened);
  EXPECT_FALSE(opened);
  EXPECT_EQ(o.failure, Socks5Failure::ProxyUnreachable);

  o = outcome_of(
      [](Socks5Outcome* out) { return net::socks5_connect_unix("/nonexistent/tor/socks", "a.onion", 8100, {}, out); },
      &opened);
  EXPECT_FALSE(opened);
  EXPECT_EQ(o.failure, Socks5Failure::ProxyUnreachable);

  // The three-byte greeting 05 01 00 comes back unchanged and reads as an answer choosing method
  // 01, which was never offered.
  o = outcome_of(
      [](Socks5Outcome* out) { return net::socks5_connect("127.0.0.1", echo.port(), "a.onion", 8100, {}, out); },
      &opened);
  EXPECT_FALSE(opened);
  EXPECT_EQ(o.failure, Socks5Failure::ProxyProtocol);

  o = outcome_of(
      [](Socks5Outcome* out) {
        // With an isolation key the refusal comes after the authentication step, and its reply
        // code must still reach the caller.
        return net::socks5_connect("127.0.0.1", socks.port(), "silent.onion", 8100, "iso", out);
      },
      &opened);
  EXPECT_FALSE(opened);
  EXPECT_EQ(o.failure, Socks5Failure::Refused);
  EXPECT_EQ(o.reply, 0xF2);

  o = outcome_of(
      [](Socks5Outcome* out) { return net::socks5_connect("127.0.0.1", socks.port(), "mapped.onion", 8100, {}, out); },
      &opened);
  EXPECT_TRUE(opened);
  // Success also writes the outcome: the preset Refused has to be replaced by None.
  EXPECT_EQ(o.failure, Socks5Failure::None);
}

// Collects the "node-status" events of one test. The status, its sink and the connect pause are
// global to the process, so the constructor sets them and the destructor puts them back.
class NodeReachTest : public ::testing::Test {
 protected:
  NodeReachTest() {
    testing::reset_node_status();
    // Three failed attempts would otherwise each be followed by a two-second pause.
    testing::set_connect_pause(std::chrono::milliseconds(1));
    set_node_status_sink([this](std::string_view name, const Json& payload) {
      // The sink can be called from a thread other than the test's, so seen is read and written
      // under mu.
      std::lock_guard lock(mu);
      EXPECT_EQ(name, "node-status");
      seen.push_back(payload);
    });
  }
  ~NodeReachTest() override {
    // The sink captures this, so it is removed first, while mu and seen still exist.
    set_node_status_sink(nullptr);
    testing::set_connect_pause(std::chrono::seconds(2));
    testing::reset_node_status();
    tor::report_tor_status({});
  }
  std::vector<Json> events() {
    // Returns a copy made under the lock, so a test can compare it while events may still arrive.
    std::lock_guard lock(mu);
    return seen;
  }
  std::mutex mu;
  std::vector<Json> seen;
  test::NodeOverTor env;
};

// Builds the expected event from the short reason name by trying each kind, which lets the tables
// below hold the name alone. A name that matches no kind fails the test and gives a null value.
Json unreachable(std::string_view reason) {
  for (NodeUnreachable k : {NodeUnreachable::TorNotConnected, NodeUnreachable::OnionNotAnswering,
                            NodeUnreachable::OnionAddressRefused, NodeUnreachable::NodeAnswerUnusable})
    if (node_unreachable_name(k) == reason) return to_json(NodeStatus{NodeState::Unreachable, k});
  ADD_FAILURE() << "no kind named " << reason;
  return nullptr;
}
const Json kReachable = Json{{"state", "reachable"}, {"reason", ""}, {"text", ""}};

// Each failed attempt is told as it happens (three for one exchange), with the kind of the
// failure; the first stream opened afterwards is told once.
TEST_F(NodeReachTest, TheExchangeTellsEachAttemptAndTheReturn) {
  // One way for an exchange to fail: arrange sets it up on the fakes or the settings, and reason
  // is the name the resulting events must carry.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* reason;
  };
  const std::uint16_t nothing = closed_port();
  const std::vector<Case> cases = {
      {"onion service unknown (F0)", [&] { env.socks.refuse(test::kTestNodeHost, 8100, 0xF0); }, "onion"},
      {"introduction failed (F2)", [&] { env.socks.refuse(test::kTestNodeHost, 8100, 0xF2); }, "onion"},
      {"host unreachable (04)", [&] { env.socks.refuse(test::kTestNodeHost, 8100, 0x04); }, "onion"},
      {"bad onion address (F6)", [&] { env.socks.refuse(test::kTestNodeHost, 8100, 0xF6); }, "address"},
      {"no Tor at the SOCKS port", [&] { config::set_tor_socks(config::SocksEndpoint{"127.0.0.1", nothing}); }, "tor"},
      {"the service closes unanswered", [&] { env.node.set("GET", "/info", fake::HttpReply::raw("")); }, "node"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // Drops the client kept from the previous round, so the exchange starts Tor again with the
    // endpoint that arrange may just have changed.
    tor::testing::reset_tor_client();
    {
      std::lock_guard lock(mu);
      seen.clear();
    }
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(test::run_task(tor_fetch("GET", "/info")).has_value());
    (void)::testing::internal::GetCapturedStdout();
    // One stream for a service that took it and closed it; three attempts otherwise.
    const std::size_t attempts = std::string_view(c.reason) == "node" ? 1 : 3;
    // Comparing whole vectors checks the number of events as well as their content: three equal
    // ones for a refusal, a single one for an unanswered stream.
    EXPECT_EQ(events(), std::vector<Json>(attempts, unreachable(c.reason)));
    // The failure remains the current status after the exchange has given up.
    EXPECT_EQ(to_json(current_node_status()), unreachable(c.reason));
    // A SOCKS port that is not there is also what Tor's own status says.
    const tor::TorStatus tor = tor::last_tor_status();
    if (std::string_view(c.reason) == "tor") {
      EXPECT_EQ(tor.state, tor::TorState::Failed);
      EXPECT_EQ(tor.reason, tor::kTorSocksSilentText);
    } else {
      // Here the SOCKS port did answer, so the fault lies beyond Tor and Tor's own status stays
      // connected.
      EXPECT_EQ(tor.state, tor::TorState::Connected);
    }

    // Back to a node that answers.
    env.socks.map(test::kTestNodeHost, 8100, env.node.port());
    // A case changes either the proxy's mapping, the SOCKS endpoint or the node's reply; all three
    // are set again here, whichever it was.
    config::set_tor_socks(config::SocksEndpoint{"127.0.0.1", env.socks.port()});
    env.node.set("GET", "/info", fake::HttpReply::ok("{\"blocks\":1}"));
    tor::testing::reset_tor_client();
    {
      std::lock_guard lock(mu);
      seen.clear();
    }
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(test::run_task(tor_fetch("GET", "/info")).has_value());
    // The second exchange finds the node already marked reachable and must add no event.
    EXPECT_TRUE(test::run_task(tor_fetch("GET", "/info")).has_value());
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_EQ(events(), std::vector<Json>{kReachable});  // once, not per exchange
    EXPECT_EQ(tor::last_tor_status().state, tor::TorState::Connected);
    EXPECT_EQ(to_json(current_node_status()), kReachable);
  }
}

// While a stream is being opened and nothing has failed, the status answers what it waits for:
// Tor while Tor is not connected, the onion service once it is. A failure stands until a
// stream opens, whatever attempts begin meanwhile.
TEST_F(NodeReachTest, WhatItWaitsFor) {
  EXPECT_EQ(current_node_status().state, NodeState::Unknown);
  {
    tor::report_tor_status({tor::TorState::Connecting, 30, tor::tor_phase_text("loading_descriptors"), ""});
    // The attempt lasts as long as this object: its scope stands for the time a stream is being
    // opened.
    NodeAttempt attempt;
    EXPECT_EQ(to_json(current_node_status()), to_json(NodeStatus{NodeState::Trying, NodeUnreachable::TorNotConnected}));
    // The same attempt now gives another reason, so the status is worked out from Tor's state when
    // it is asked for, not fixed when the attempt began.
    tor::report_tor_status({tor::TorState::Connected, 100, tor::tor_phase_text("done"), ""});
    EXPECT_EQ(to_json(current_node_status()),
              to_json(NodeStatus{NodeState::Trying, NodeUnreachable::OnionNotAnswering}));
  }
  EXPECT_EQ(current_node_status().state, NodeState::Unknown);  // given up: no longer trying
  {
    NodeAttempt attempt;
    attempt.opened();
    EXPECT_EQ(to_json(current_node_status()), kReachable);
  }
  {
    NodeAttempt attempt;
    // After a success, a new attempt does show as trying again, unlike after a failure, which the
    // next block checks.
    EXPECT_EQ(current_node_status().state, NodeState::Trying);
    attempt.failed(NodeUnreachable::OnionNotAnswering);
    EXPECT_EQ(to_json(current_node_status()), unreachable("onion"));
  }
  {
    NodeAttempt again;
    EXPECT_EQ(to_json(current_node_status()), unreachable("onion"));
    again.opened();
  }
  EXPECT_EQ(to_json(current_node_status()), kReachable);
  // Only results are sent to the page: the beginnings of attempts, and the first one given up
  // without a result, left no event.
  EXPECT_EQ(events(), (std::vector<Json>{kReachable, unreachable("onion"), kReachable}));
}

}  // namespace
}  // namespace vorl::node
