// A wallet seed, its addresses, and the Esplora stand-in behind the fake Tor network, with the
// wallet's bridge up: the setting of the Bitcoin wallet tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "btc/get_btc_balance.h"
#include "btc/keychains.h"
#include "btc/wallet_job.h"
#include "crypto/hex.h"
#include "fakes/esplora_over_tor.h"
#include "support/error_text.h"
#include "support/pattern.h"
#include "support/run_task.h"
#include "tor/tor_client.h"

namespace vorl::btc {

inline std::string seed_hex(std::uint32_t n) { return crypto::hex_encode(test::pattern(64, n)); }

class BtcTest : public ::testing::Test {
 protected:
  BtcTest() {
    testing::set_wallet_time_limit(std::nullopt);
    // Starts the bridge on 127.0.0.1:9150 (once per process) over the stand-in Tor network.
    auto tor = test::run_task(tor::get_tor_client());
    EXPECT_TRUE(tor) << (tor ? "" : tor.error());
  }
  ~BtcTest() override {
    testing::wait_for_idle_workers();
    testing::set_wallet_time_limit(std::nullopt);
  }

  [[nodiscard]] static Keychains keys_of(const std::string& seed) { return Keychains::from_seed_hex(seed).value(); }
  [[nodiscard]] std::string receive(std::uint32_t i) const { return keys.address(Chain::Receive, i)->address; }
  [[nodiscard]] std::string change(std::uint32_t i) const { return keys.address(Chain::Change, i)->address; }
  void fund(const std::string& address, std::uint64_t sats, bool confirm = true) {
    auto r = net.esplora.fund(address, sats, confirm);
    ASSERT_TRUE(r) << r.error();
  }
  // The wallet's balance as the page gets it.
  [[nodiscard]] static Result<double> balance(const std::string& seed) { return test::run_task(get_btc_balance(seed)); }

  test::EsploraOverTor net;
  std::string seed = seed_hex(7);
  Keychains keys = keys_of(seed);
};

}  // namespace vorl::btc
