// The fake node behind the fake Tor network, wired into the wallet's configuration: the
// wallet's Tor client becomes the FakeSocks proxy and the node host a test onion name that
// FakeSocks joins to the FakeNode. Also runs coroutines to completion for tests.
// Header-only: include it from tests that link the tor module.
#pragma once

#include <chrono>
#include <future>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>

#include "base/config.h"
#include "base/runtime.h"
#include "fakes/fake_node.h"
#include "fakes/fake_socks.h"
#include "node/tor_fetch.h"
#include "support/run_task.h"
#include "tor/tor_client.h"

namespace vorl::test {

inline constexpr const char* kTestNodeHost = "vorltestnodeaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.onion";

class NodeOverTor {
 public:
  NodeOverTor() {
    socks.map(kTestNodeHost, 8100, node.port());
    config::set_tor_socks(config::SocksEndpoint{"127.0.0.1", socks.port()});
    config::set_node_host(kTestNodeHost);
    tor::testing::set_tor_bootstrap(nullptr);
    tor::testing::reset_tor_client();
    node::testing::set_tor_lock_wait(std::chrono::seconds(60));
  }
  ~NodeOverTor() {
    tor::testing::reset_tor_client();
    node::testing::set_tor_lock_wait(std::chrono::seconds(60));
  }
  NodeOverTor(const NodeOverTor&) = delete;
  NodeOverTor& operator=(const NodeOverTor&) = delete;

  // "--tor-socks 127.0.0.1:P --node-host H": the vorl-call options that reach this node.
  [[nodiscard]] std::string vorl_call_options() const {
    return "--tor-socks 127.0.0.1:" + std::to_string(socks.port()) + " --node-host " + kTestNodeHost;
  }

  fake::FakeNode node;
  fake::FakeSocks socks;
};

}  // namespace vorl::test
