#include "tor/socks_tor_client.h"

#include "net/socks5_client.h"

namespace vorl::tor {
namespace {

class SocksTorClient final : public TorClient {
 public:
  SocksTorClient(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {}

  asio::awaitable<Result<asio::ip::tcp::socket>> open_stream(std::string host, std::uint16_t port) override {
    co_return co_await open_stream_telling(std::move(host), port, nullptr);
  }
  asio::awaitable<Result<asio::ip::tcp::socket>> open_stream_telling(std::string host, std::uint16_t port,
                                                                     net::Socks5Outcome* outcome) override {
    co_return co_await net::socks5_connect(host_, port_, std::move(host), port, {}, outcome);
  }

 private:
  const std::string host_;
  const std::uint16_t port_;
};

}  // namespace

TorHandle make_socks_tor_client(std::string host, std::uint16_t port) {
  return std::make_shared<SocksTorClient>(std::move(host), port);
}

}  // namespace vorl::tor
