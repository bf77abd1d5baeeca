// The listening half the stand-in servers share: a TCP server on 127.0.0.1 (an ephemeral
// port, or one given) with an io_context and a thread of its own. Each accepted connection is handed to the
// server's connection handler, a coroutine run on that io_context; stop() closes the
// connections still open, so handlers blocked on them end.
//
// Thread-safety: port() and stop() may be called from any thread while the server runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <system_error>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace vorl::fake {

// The completion condition for asio::async_write that lets each write take all the kernel will:
// without one asio bounds each write by 64 KiB, and a stand-in serving or relaying a long answer
// in such writes is slower than the wallet that reads it.
struct LargeWrites {
  std::size_t operator()(const std::error_code& ec, std::size_t) const { return ec ? 0 : std::size_t{4} << 20; }
};
inline constexpr LargeWrites large_writes{};

class LoopbackServer {
 public:
  using Serve = std::function<asio::awaitable<void>(std::shared_ptr<asio::ip::tcp::socket>)>;

  // Listens at once on `port` (0: one the system picks) and serves each connection with `serve`
  // on the server's thread. `serve` may use what its owner holds as long as the owner destroys
  // this server first. Throws asio::system_error when the port cannot be had.
  explicit LoopbackServer(Serve serve, std::uint16_t port = 0);
  // stop(), then ends the thread; handlers still suspended are destroyed unfinished.
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // The io_context the handlers run on (for their timers and outgoing sockets).
  [[nodiscard]] asio::io_context& io();
  [[nodiscard]] std::uint16_t port() const;

  // Stops accepting and closes every open connection; returns once that is done.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorl::fake
