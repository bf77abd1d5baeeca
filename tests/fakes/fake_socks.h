// A SOCKS5 server that stands in for the Tor network in tests: it listens on 127.0.0.1 (an
// ephemeral port, or one given), accepts CONNECT requests for domain-name and IPv4 targets, and joins each
// mapped "host:port" (an onion host:8100, an Esplora host:443) to a loopback port. Unmapped
// targets are answered with "host unreachable".
//
// Thread-safety: every public member may be called from any thread while the server runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorl::fake {

class FakeSocks {
 public:
  // Starts listening at once, on `port` (0: one the system picks); throws asio::system_error
  // when that port cannot be had.
  explicit FakeSocks(std::uint16_t port = 0);
  ~FakeSocks();
  FakeSocks(const FakeSocks&) = delete;
  FakeSocks& operator=(const FakeSocks&) = delete;

  [[nodiscard]] std::uint16_t port() const;

  // Joins CONNECT requests for `host`:`port` to 127.0.0.1:`loopback_port`.
  void map(std::string host, std::uint16_t port, std::uint16_t loopback_port);
  // Answers CONNECT requests for `host`:`port` with the SOCKS5 reply code `code` (default 04,
  // host unreachable) and closes, as Tor does when it cannot reach a service.
  void refuse(std::string host, std::uint16_t port, std::uint8_t code = 0x04);
  // Forgets a refusal or mapping for `host`:`port`.
  void clear(std::string host, std::uint16_t port);
  // Waits `d` before answering each CONNECT request (0: answer at once).
  void set_delay(std::chrono::milliseconds d);

  // Every CONNECT target requested so far, as "host:port", in order.
  [[nodiscard]] std::vector<std::string> connects() const;
  // The RFC 1929 user name of each of those requests ("" without authentication), in order.
  [[nodiscard]] std::vector<std::string> users() const;
  // Whether connects() and users() keep each request (default true); a long-running server
  // turns this off so that they do not grow without end.
  void set_recording(bool on);

  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorl::fake
