// SOCKS5 through a proxy on a Unix socket (tor's "SocksPort unix:"): the stream that comes back
// carries bytes both ways and shuts down like a TCP one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include <asio/experimental/as_tuple.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "net/socks5_client.h"
#include "support/error_text.h"
#include "support/run_task.h"

namespace vorl::net {
namespace {

namespace fs = std::filesystem;
using local = asio::local::stream_protocol;

TEST(Socks5Unix, AStreamThroughAProxyOnAUnixSocket) {
  std::string dir_template = (fs::temp_directory_path() / "vorl-unix-XXXXXX").string();
  // mkdtemp writes the final name over the X characters, so it needs the mutable string above.
  const fs::path dir = ::mkdtemp(dir_template.data());
  const std::string path = (dir / "socks").string();
  asio::io_context io;
  // Listening starts before the thread does, so a client that connects before accept is reached
  // simply waits in the queue.
  local::acceptor acceptor(io, local::endpoint(path));
  std::string asked;
  // One client: greeting, CONNECT by name, then an echo until end of stream.
  std::thread proxy([&] {
    local::socket s(io);
    acceptor.accept(s);
    std::uint8_t head[3];
    asio::read(s, asio::buffer(head));
    asio::write(s, asio::buffer("\x05\x00", 2));
    // Version, command, reserved byte, address type and name length: req[4] is 10 for "node.onion"
    // and sizes the next read.
    std::uint8_t req[5];
    asio::read(s, asio::buffer(req));
    std::string host(req[4], '\0');
    asio::read(s, asio::buffer(host));
    std::uint8_t port[2];
    asio::read(s, asio::buffer(port));
    // The port arrives high byte first: 31 * 256 + 164 = 8100.
    asked = host + ":" + std::to_string(port[0] * 256 + port[1]);
    // The length is explicit because the reply is full of zero bytes, which would end a C string.
    asio::write(s, asio::buffer("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
    char buf[64];
    std::error_code ec;
    for (;;) {
      const std::size_t n = s.read_some(asio::buffer(buf), ec);
      if (n > 0) asio::write(s, asio::buffer(buf, n));
      if (ec) break;
    }
    s.shutdown(local::socket::shutdown_send, ec);
  });
  auto echoed = test::run_task([&]() -> asio::awaitable<Result<std::string>> {
    auto stream = co_await socks5_connect_unix(path, "node.onion", 8100);
    if (!stream) co_return fail(stream.error());
    co_await asio::async_write(*stream, asio::buffer(std::string("bonjour")), asio::use_awaitable);
    // Closes only the sending side: the proxy's echo loop then meets end of stream, while the echo
    // can still be read here.
    stream->shutdown(asio::ip::tcp::socket::shutdown_send);
    std::string back(7, '\0');
    co_await asio::async_read(*stream, asio::buffer(back), asio::use_awaitable);
    char extra;
    // as_tuple hands the error back as a value instead of throwing, so end of stream can be told
    // from other errors.
    auto [ec, n] =
        co_await stream->async_read_some(asio::buffer(&extra, 1), asio::experimental::as_tuple(asio::use_awaitable));
    if (ec != asio::error::eof || n != 0) co_return fail("no end of stream");
    co_return back;
  }());
  // The thread writes asked, so it is joined before that string is read.
  proxy.join();
  EXPECT_EQ(echoed, Result<std::string>("bonjour"));
  EXPECT_EQ(asked, "node.onion:8100");
  const bool missing_fails = test::run_task([&]() -> asio::awaitable<bool> {
    auto s = co_await socks5_connect_unix((dir / "absent").string(), "node.onion", 8100);
    co_return !s.has_value();
  }());
  EXPECT_TRUE(missing_fails);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vorl::net
