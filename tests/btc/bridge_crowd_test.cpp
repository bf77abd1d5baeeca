// Other local programs crowding the wallet's bridge with idle connections do not hold off the
// wallet's own Bitcoin traffic.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include <asio/connect.hpp>

#include "base/runtime.h"
#include "btc_fixture.h"
#include "support/error_text.h"
#include "tor/socks_bridge.h"

namespace vorl::btc {
namespace {

class BridgeCrowdTest : public BtcTest {};

TEST_F(BridgeCrowdTest, ABalanceIsAnsweredBesideElevenHundredIdleConnections) {
  constexpr int kIdle = 1100;
  // Each idle connection is two sockets in this process (its end and the bridge's).
  if (raise_open_file_limit() < 2 * kIdle + 512) GTEST_SKIP() << "too few open files allowed";
  fund(receive(0), 25000);
  asio::io_context io;
  std::vector<asio::ip::tcp::socket> idle;
  idle.reserve(kIdle);
  for (int i = 0; i < kIdle; ++i) {
    idle.emplace_back(io);
    idle.back().connect({asio::ip::make_address("127.0.0.1"), tor::wallet_bridge_port()});
  }
  const auto start = std::chrono::steady_clock::now();
  auto b = balance(seed);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_TRUE(b) << b.error();
  EXPECT_DOUBLE_EQ(*b, 0.00025);
  std::printf("balance beside %d idle connections: %lld ms\n", kIdle, static_cast<long long>(ms.count()));
}

}  // namespace
}  // namespace vorl::btc
