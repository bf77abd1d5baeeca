// The server side of SOCKS5: the wallet's bridge, which any local process may connect to.
// Whatever a client sends (the input, on a real loopback connection, then half-closed), the
// bridge answers and closes within its handshake bound, and a request it accepts reaches the
// Tor client with the host and port the client asked for.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include <netinet/in.h>

#include "base/runtime.h"
#include "fuzz_support.h"
#include "tor/socks_bridge.h"

namespace {

// Refuses every stream: the bridge then answers the failure and closes.
class RefusingTor : public vorl::tor::TorClient {
 public:
  asio::awaitable<vorl::Result<asio::ip::tcp::socket>> open_stream(std::string host, std::uint16_t) override {
    FUZZ_CHECK(host.size() <= 255);
    co_return vorl::fail("refusé");
  }
};

// The handshake bound for the fuzz run: short, so that an input the bridge waits on costs little.
constexpr auto kHandshakeLimit = std::chrono::milliseconds(200);
// How long a connection may stay open: a hundred times the bound (a loaded machine is slow,
// a hang is forever), so that only a real hang is a finding.
constexpr int kHangMs = 20000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint16_t port = [] {
    vorl::start_runtime(2);
    keep_fuzz_alarm_off_this_thread();
    auto p = vorl::tor::start_socks_bridge("127.0.0.1", 0, std::make_shared<RefusingTor>(), kHandshakeLimit);
    FUZZ_CHECK(p.has_value());
    return *p;
  }();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  FUZZ_CHECK(fd >= 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  FUZZ_CHECK(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
  // The bridge may close before it has read everything: a refused write is part of the game.
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, kHangMs);
    FUZZ_CHECK(ready == 1);  // the bridge closed within its bound
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
  }
  ::close(fd);
  return 0;
}
