/*
 * Carries each client connection through the SOCKS5 exchange: greeting, optional user name and
 * password, CONNECT request, then a lookup of "host:port" in the rules. A mapped target is
 * connected to its loopback port and bytes are relayed both ways until both directions end; other
 * requests get an error code. The rules, delay and recorded requests are shared with the calling
 * threads under one mutex, and a connection copies what it needs before it waits.
 */
#include "fakes/fake_socks.h"
#include "base/mutex.h"

#include <algorithm>
#include <array>
#include <map>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "fakes/loopback_server.h"

namespace vorl::fake {
namespace {

using asio::ip::tcp;
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// When refuse is set, code is the reply and loopback_port is unused; otherwise only the port
// matters. The default code is what an unmapped target gets.
struct Rule {
  bool refuse = false;
  std::uint8_t code = 0x04;
  std::uint16_t loopback_port = 0;
};

// False on an error or when the peer closes before n bytes have come.
asio::awaitable<bool> read_exact(tcp::socket& s, void* p, std::size_t n) {
  auto [ec, got] = co_await asio::async_read(s, asio::buffer(p, n), use_tuple);
  co_return !ec && got == n;
}

// Relays what comes in large reads and writes: a stand-in that copied 64 KiB at a time was the
// slowest part of a long answer's way.
asio::awaitable<void> pump(tcp::socket& from, tcp::socket& to) {
  std::vector<char> buf(256 * 1024);
  for (;;) {
    auto [ec, n] = co_await from.async_read_some(asio::buffer(buf), use_tuple);
    // Bytes that came are passed on before the error is looked at, so the end of a stream loses
    // none of them.
    if (n > 0) {
      auto [wec, wn] = co_await asio::async_write(to, asio::buffer(buf.data(), n), large_writes, use_tuple);
      (void)wn;
      if (wec) co_return;
    }
    if (ec) {
      std::error_code ignored;
      // Passes on only the end of sending, so the opposite direction can still deliver its answer.
      to.shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
  }
}

}  // namespace

struct FakeSocks::Impl {
  mutable Mutex mu;
  std::map<std::string, Rule> rules VORL_GUARDED_BY(mu);
  std::vector<std::string> connects VORL_GUARDED_BY(mu);
  std::vector<std::string> users VORL_GUARDED_BY(mu);
  std::chrono::milliseconds delay VORL_GUARDED_BY(mu) = std::chrono::milliseconds::zero();
  bool recording VORL_GUARDED_BY(mu) = true;
  // Last: it serves with the members above, so it starts after them and stops before them.
  LoopbackServer server;

  explicit Impl(std::uint16_t port)
      : server([this](std::shared_ptr<tcp::socket> s) { return serve(std::move(s)); }, port) {}

  asio::awaitable<void> reply(tcp::socket& s, std::uint8_t code) {
    // Version 5, the code, a reserved byte, then an IPv4 address and port, all zero: the client is
    // not told a real bound address.
    std::array<std::uint8_t, 10> r{0x05, code, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
    co_await asio::async_write(s, asio::buffer(r), use_tuple);
  }

  asio::awaitable<void> serve(std::shared_ptr<tcp::socket> s) {
    // Reused for each field; a length is one byte, so at most 255 bytes are read at a time.
    std::array<std::uint8_t, 262> b{};
    if (!co_await read_exact(*s, b.data(), 2) || b[0] != 5) co_return;
    const std::size_t offered = b[1];
    if (offered && !co_await read_exact(*s, b.data(), offered)) co_return;
    // User name and password (0x02) are preferred whenever offered, so that the name can be
    // recorded; otherwise the answer is no authentication (0x00).
    const bool with_user = std::find(b.begin(), b.begin() + offered, 0x02) != b.begin() + offered;
    std::array<std::uint8_t, 2> method{0x05, static_cast<std::uint8_t>(with_user ? 0x02 : 0x00)};
    co_await asio::async_write(*s, asio::buffer(method), use_tuple);
    std::string user;
    if (with_user) {  // RFC 1929, any credentials accepted (as Tor does)
      if (!co_await read_exact(*s, b.data(), 2)) co_return;
      const std::size_t ulen = b[1];
      if (ulen && !co_await read_exact(*s, b.data(), ulen)) co_return;
      // Copied out now because the password is read into the same buffer.
      user.assign(reinterpret_cast<const char*>(b.data()), ulen);
      if (!co_await read_exact(*s, b.data(), 1)) co_return;
      const std::size_t plen = b[0];
      if (plen && !co_await read_exact(*s, b.data(), plen)) co_return;
      std::array<std::uint8_t, 2> ok{0x01, 0x00};
      co_await asio::async_write(*s, asio::buffer(ok), use_tuple);
    }
    if (!co_await read_exact(*s, b.data(), 4)) co_return;
    // Only CONNECT (1) is served; other commands get "command not supported".
    if (b[1] != 1) {
      co_await reply(*s, 0x07);
      co_return;
    }
    std::string host;
    if (b[3] == 1) {
      if (!co_await read_exact(*s, b.data(), 4)) co_return;
      host =
          std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
    } else if (b[3] == 3) {
      if (!co_await read_exact(*s, b.data(), 1)) co_return;
      std::size_t len = b[0];
      if (len && !co_await read_exact(*s, b.data(), len)) co_return;
      host.assign(reinterpret_cast<const char*>(b.data()), len);
    } else {
      // Any other address type, IPv6 included, gets "address type not supported".
      co_await reply(*s, 0x08);
      co_return;
    }
    if (!co_await read_exact(*s, b.data(), 2)) co_return;
    // The port comes high byte first: 31 and 164 give 31 * 256 + 164 = 8100.
    std::uint16_t port = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    std::string target = host + ":" + std::to_string(port);

    Rule rule;
    std::chrono::milliseconds wait{0};
    {
      // Both lists grow under one lock, so entries at the same index belong to the same request.
      // They are filled before the delay, so a request still waiting is already visible.
      MutexLock l(mu);
      if (recording) {
        connects.push_back(target);
        users.push_back(user);
      }
      if (auto it = rules.find(target); it != rules.end()) rule = it->second;
      else rule.refuse = true;
      wait = delay;
    }
    // The delay applies to refusals as well as to mapped targets.
    if (wait.count() > 0) {
      asio::steady_timer t(server.io(), wait);
      co_await t.async_wait(use_tuple);
    }
    if (rule.refuse) {
      co_await reply(*s, rule.code);
      co_return;
    }
    tcp::socket upstream(server.io());
    auto [cec] = co_await upstream.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), rule.loopback_port),
                                                 use_tuple);
    // Any failure to reach the loopback port is reported as "connection refused".
    if (cec) {
      co_await reply(*s, 0x05);
      co_return;
    }
    // Success has to be sent before the relay starts, or the upstream's bytes could precede it.
    co_await reply(*s, 0x00);
    using namespace asio::experimental::awaitable_operators;
    // Waits for both directions, which keeps upstream alive until neither uses it.
    co_await (pump(*s, upstream) && pump(upstream, *s));
  }
};

FakeSocks::FakeSocks(std::uint16_t port) : impl_(std::make_unique<Impl>(port)) {}

FakeSocks::~FakeSocks() = default;

std::uint16_t FakeSocks::port() const { return impl_->server.port(); }

void FakeSocks::map(std::string host, std::uint16_t port, std::uint16_t loopback_port) {
  MutexLock l(impl_->mu);
  // Replaces an earlier refusal of the same target; connections already joined are unaffected, as
  // the rules are read once per request.
  impl_->rules[host + ":" + std::to_string(port)] = Rule{false, 0, loopback_port};
}

void FakeSocks::refuse(std::string host, std::uint16_t port, std::uint8_t code) {
  MutexLock l(impl_->mu);
  impl_->rules[host + ":" + std::to_string(port)] = Rule{true, code, 0};
}

void FakeSocks::clear(std::string host, std::uint16_t port) {
  MutexLock l(impl_->mu);
  // The target is then unmapped, and so answered with "host unreachable".
  impl_->rules.erase(host + ":" + std::to_string(port));
}

void FakeSocks::set_delay(std::chrono::milliseconds d) {
  MutexLock l(impl_->mu);
  impl_->delay = d;
}

std::vector<std::string> FakeSocks::connects() const {
  MutexLock l(impl_->mu);
  return impl_->connects;
}

std::vector<std::string> FakeSocks::users() const {
  MutexLock l(impl_->mu);
  return impl_->users;
}

void FakeSocks::set_recording(bool on) {
  MutexLock l(impl_->mu);
  impl_->recording = on;
}

void FakeSocks::stop() { impl_->server.stop(); }

}  // namespace vorl::fake
