// The development network's stand-in for the price host: HTTPS on a loopback port, with the
// certificate of app/development_price.h, answering the page's BTC/USD request
//   GET /api/v3/ticker/price?symbol=BTCUSDT
// with {"symbol":"BTCUSDT","price":"50000.00","development":true} (the exchange's answer, its
// figure marked as a development one) and anything else with 404. The SOCKS stand-in joins the
// price host's port 443 to it.
//
// Thread-safety: port() and stop() may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace vorl::devnet {

inline constexpr std::string_view kDevelopmentBtcUsd = "50000.00";

class PriceServer {
 public:
  PriceServer();  // listens at once on a port the system picks
  ~PriceServer();
  PriceServer(const PriceServer&) = delete;
  PriceServer& operator=(const PriceServer&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorl::devnet
