// A loopback TCP server that echoes every byte back and closes its side after the peer's
// end of stream: the far end of a relayed stream in bridge tests. Its connections run on the
// shared stand-in server's own thread, so destroying it closes them and joins that thread:
// nothing it started outlives it.
#pragma once

#include <array>
#include <memory>

#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "fakes/loopback_server.h"

namespace vorl::test {

class EchoServer {
 public:
  EchoServer() : server_(&EchoServer::echo) {}
  [[nodiscard]] std::uint16_t port() const { return server_.port(); }

 private:
  static asio::awaitable<void> echo(std::shared_ptr<asio::ip::tcp::socket> s) {
    constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);
    std::array<char, 65536> buf;
    for (;;) {
      auto [ec, n] = co_await s->async_read_some(asio::buffer(buf), use_tuple);
      if (n > 0) {
        auto [wec, wn] = co_await asio::async_write(*s, asio::buffer(buf.data(), n), use_tuple);
        (void)wn;
        if (wec) break;
      }
      if (ec) break;
    }
    std::error_code ignored;
    s->shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  }

  fake::LoopbackServer server_;
};

}  // namespace vorl::test
