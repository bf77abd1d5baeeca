/*
 * Wraps asio's resolve, connect, read and write so that failures come back as values instead of
 * exceptions. None of these calls sets a time limit.
 */
#include "net/tcp.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace vorl::net {

using asio::ip::tcp;
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

std::string error_text(const std::error_code& ec) { return ec.message(); }

asio::awaitable<Result<tcp::socket>> tcp_connect(std::string host, std::uint16_t port) {
  auto ex = co_await asio::this_coro::executor;
  tcp::resolver resolver(ex);
  auto [rec, endpoints] = co_await resolver.async_resolve(host, std::to_string(port), use_tuple);
  if (rec) co_return fail(error_text(rec));
  if (endpoints.empty()) co_return fail("could not resolve to any address");
  tcp::socket socket(ex);
  // Tries the resolved addresses in turn until one connects, and fails only when none does.
  auto [cec, ep] = co_await asio::async_connect(socket, endpoints, use_tuple);
  (void)ep;
  if (cec) co_return fail(error_text(cec));
  std::error_code ignored;
  // Sends small writes without delay. A failure is ignored because the connection works without
  // this option.
  socket.set_option(tcp::no_delay(true), ignored);
  co_return std::move(socket);
}

// Completes only when the buffer is full; a peer closing early gives an end-of-file error, even if
// some bytes arrived.
asio::awaitable<std::error_code> read_exact(tcp::socket& s, asio::mutable_buffer buffer) {
  auto [ec, n] = co_await asio::async_read(s, buffer, use_tuple);
  (void)n;
  co_return ec;
}

asio::awaitable<std::error_code> write_all(tcp::socket& s, asio::const_buffer buffer) {
  auto [ec, n] = co_await asio::async_write(s, buffer, use_tuple);
  (void)n;
  co_return ec;
}

}  // namespace vorl::net
