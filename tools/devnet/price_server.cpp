#include "devnet/price_server.h"

#include <array>
#include <string>

#include <asio/experimental/as_tuple.hpp>
#include <asio/ssl.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "app/development_price.h"
#include "fakes/loopback_server.h"

namespace vorl::devnet {
namespace {

using asio::ip::tcp;
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// The key of app/development_price.h's certificate (see there why it may be public).
constexpr const char* kPriceKey =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgeWpt01ExMCXovd5p\n"
    "eC6/d4BqihGqmGSbsP+NT8ymj+ShRANCAASB1U/0KM7pKOPHu1GegWml3rl/rRwH\n"
    "EOURKl5MjY//5bbAcyYTGMpkTrKdiEdFAjJHc2YoAipuwuVNQsZA7Nko\n"
    "-----END PRIVATE KEY-----\n";

constexpr std::size_t kMaxRequest = 16 * 1024;
constexpr std::string_view kPricePath = "/api/v3/ticker/price?symbol=BTCUSDT";

std::string reply(int status, std::string_view reason, const std::string& body) {
  // The page reads it from its own origin: the exchange allows any.
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

struct PriceServer::Impl {
  asio::ssl::context tls{asio::ssl::context::tls_server};
  std::unique_ptr<fake::LoopbackServer> server;

  Impl() {
    tls.use_certificate_chain(asio::buffer(std::string_view(app::kDevelopmentPriceCertificate)));
    tls.use_private_key(asio::buffer(std::string_view(kPriceKey)), asio::ssl::context::pem);
    server =
        std::make_unique<fake::LoopbackServer>([this](std::shared_ptr<tcp::socket> s) { return serve(std::move(s)); });
  }

  asio::awaitable<void> serve(std::shared_ptr<tcp::socket> s) {
    asio::ssl::stream<tcp::socket&> stream(*s, tls);
    auto [hec] = co_await stream.async_handshake(asio::ssl::stream_base::server, use_tuple);
    if (hec) co_return;
    std::string request;
    std::array<char, 4096> buf;
    while (request.find("\r\n\r\n") == std::string::npos) {
      auto [ec, n] = co_await stream.async_read_some(asio::buffer(buf), use_tuple);
      request.append(buf.data(), n);
      if (ec || request.size() > kMaxRequest) co_return;
    }
    const std::string wanted = "GET " + std::string(kPricePath) + " HTTP/1.";
    const std::string answer = request.starts_with(wanted)
                                   ? reply(200, "OK",
                                           "{\"symbol\":\"BTCUSDT\",\"price\":\"" + std::string(kDevelopmentBtcUsd) +
                                               "\",\"development\":true}")
                                   : reply(404, "Not Found", "{\"error\":\"inconnu\"}");
    auto [wec, written] = co_await asio::async_write(stream, asio::buffer(answer), use_tuple);
    (void)written;
    if (!wec) (void)co_await stream.async_shutdown(use_tuple);
  }
};

PriceServer::PriceServer() : impl_(std::make_unique<Impl>()) {}
PriceServer::~PriceServer() { stop(); }
std::uint16_t PriceServer::port() const { return impl_->server->port(); }
void PriceServer::stop() { impl_->server->stop(); }

}  // namespace vorl::devnet
