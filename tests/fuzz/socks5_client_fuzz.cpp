// The client side of SOCKS5 as the wallet speaks it to tor: whatever the proxy answers (the
// input, sent on a real loopback connection, then closed), socks5_connect ends with a socket
// or an error text, never a crash and never a read past what the proxy sent.
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/use_future.hpp>
#include <asio/write.hpp>

#include "base/runtime.h"
#include "fuzz_support.h"
#include "net/socks5_client.h"
#include "support/error_text.h"

namespace {

struct Proxy {
  Proxy() : acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor;
};

// The error text, or "" for a stream (a socket cannot travel through a future).
asio::awaitable<std::string> connect_text(std::uint16_t port) {
  auto r = co_await vorl::net::socks5_connect("127.0.0.1", port, "vorlnode.onion", 8100, "fuzz");
  FUZZ_CHECK(r.has_value() || !r.error().text().empty());
  co_return r ? std::string() : r.error().text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Proxy* proxy = [] {
    vorl::start_runtime(2);
    keep_fuzz_alarm_off_this_thread();
    return new Proxy();
  }();
  const auto port = proxy->acceptor.local_endpoint().port();
  // The client runs on the wallet's runtime; the proxy's side is answered here.
  auto connected = asio::co_spawn(vorl::runtime(), connect_text(port), asio::use_future);
  asio::ip::tcp::socket peer(proxy->io);
  proxy->acceptor.accept(peer);
  asio::error_code ec;
  asio::write(peer, asio::buffer(data, size), ec);
  peer.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  (void)connected.get();
  return 0;
}
