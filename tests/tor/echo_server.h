// A loopback TCP server that echoes every byte back and closes its side after the peer's
// end of stream: the far end of a relayed stream in bridge tests.
#pragma once

#include <thread>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

namespace vorl::test {

class EchoServer {
 public:
  EchoServer() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] {
      for (;;) {
        asio::ip::tcp::socket s(io_);
        std::error_code ec;
        acceptor_.accept(s, ec);
        if (ec) return;
        std::thread([s = std::move(s)]() mutable {
          char buf[65536];
          for (;;) {
            std::error_code rec;
            std::size_t n = s.read_some(asio::buffer(buf), rec);
            if (n > 0) asio::write(s, asio::buffer(buf, n), rec);
            if (rec) break;
          }
          std::error_code ignored;
          s.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        }).detach();
      }
    });
  }
  ~EchoServer() {
    std::error_code ignored;
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    acceptor_.close(ignored);
    thread_.join();
  }
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace vorl::test
