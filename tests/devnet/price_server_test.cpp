// The development network's BTC/USD price, as the page asks it: HTTPS to the price host through
// the SOCKS stand-in, the certificate checked as the development window checks it (that one
// certificate, for that host).
#include "devnet/price_server.h"

#include <gtest/gtest.h>

#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/ssl.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <nlohmann/json.hpp>

#include "app/development_price.h"
#include "devnet/network.h"
#include "fakes/fake_socks.h"
#include "net/socks5_client.h"
#include "support/run_task.h"

namespace {

using namespace vorl;

struct Answer {
  std::string text;   // the whole answer, or what went wrong
  bool tls_ok = false;
};

// GET `path` from `host`:443 through the SOCKS stand-in, trusting only the development
// certificate and checking that it names `host`.
asio::awaitable<Answer> fetch(std::uint16_t socks_port, std::string host, std::string path) {
  auto tcp = co_await net::socks5_connect("127.0.0.1", socks_port, host, 443);
  if (!tcp) co_return Answer{"SOCKS: " + tcp.error().text()};
  asio::ssl::context ctx(asio::ssl::context::tls_client);
  ctx.add_certificate_authority(asio::buffer(std::string_view(app::kDevelopmentPriceCertificate)));
  asio::ssl::stream<asio::ip::tcp::socket&> tls(*tcp, ctx);
  tls.set_verify_mode(asio::ssl::verify_peer);
  tls.set_verify_callback(asio::ssl::host_name_verification(host));
  SSL_set_tlsext_host_name(tls.native_handle(), host.c_str());
  std::error_code ec;
  co_await tls.async_handshake(asio::ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return Answer{"TLS: " + ec.message()};
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
  co_await asio::async_write(tls, asio::buffer(request), asio::redirect_error(asio::use_awaitable, ec));
  std::string answer;
  co_await asio::async_read(tls, asio::dynamic_buffer(answer), asio::redirect_error(asio::use_awaitable, ec));
  co_return Answer{answer, true};
}

std::uint16_t socks_port(const devnet::Network& network) {
  const auto endpoints = nlohmann::json::parse(network.endpoints());
  const std::string socks = endpoints["socks"];
  return static_cast<std::uint16_t>(std::stoi(socks.substr(socks.rfind(':') + 1)));
}

TEST(DevnetPrice, ThePagesRequestIsAnsweredWithAMarkedDevelopmentFigure) {
  auto network = devnet::Network::start({.block_seconds = 0});
  ASSERT_TRUE(network) << network.error().text();
  const auto got =
      test::run_task(fetch(socks_port(**network), app::kDevelopmentPriceHost, "/api/v3/ticker/price?symbol=BTCUSDT"));
  ASSERT_TRUE(got.tls_ok) << got.text;
  ASSERT_TRUE(got.text.starts_with("HTTP/1.1 200 OK\r\n")) << got.text;
  // The page reads it from its own origin.
  EXPECT_NE(got.text.find("\r\nAccess-Control-Allow-Origin: *\r\n"), std::string::npos) << got.text;
  const auto body = nlohmann::json::parse(got.text.substr(got.text.find("\r\n\r\n") + 4));
  EXPECT_EQ(body, (nlohmann::json{{"symbol", "BTCUSDT"}, {"price", "50000.00"}, {"development", true}}));
}

TEST(DevnetPrice, AnythingElseIsNotFound) {
  auto network = devnet::Network::start({.block_seconds = 0});
  ASSERT_TRUE(network) << network.error().text();
  for (const char* path : {"/api/v3/ticker/price?symbol=ETHUSDT", "/", "/api/v3/ticker/price"}) {
    SCOPED_TRACE(path);
    const auto got = test::run_task(fetch(socks_port(**network), app::kDevelopmentPriceHost, path));
    ASSERT_TRUE(got.tls_ok) << got.text;
    EXPECT_TRUE(got.text.starts_with("HTTP/1.1 404 Not Found\r\n")) << got.text;
  }
}

// The certificate names the price host and nothing else: a client that checks names refuses it
// for any other host (here one the stand-in joins to the same server).
TEST(DevnetPrice, TheCertificateNamesOnlyThePriceHost) {
  devnet::PriceServer server;
  fake::FakeSocks socks;
  socks.map("other.example", 443, server.port());
  const auto got = test::run_task(fetch(socks.port(), "other.example", "/api/v3/ticker/price?symbol=BTCUSDT"));
  EXPECT_FALSE(got.tls_ok) << got.text;
  EXPECT_TRUE(got.text.starts_with("TLS: ")) << got.text;
}

}  // namespace
