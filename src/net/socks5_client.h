// The client side of SOCKS5 (RFC 1928), as used to open streams through a Tor SocksPort:
// no authentication or a user name for stream isolation, CONNECT by host name (the proxy resolves it; onion names included).
#pragma once

#include <cstdint>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "base/result.h"

namespace vorl::net {

// How a SOCKS5 exchange ended, for callers that decide by it (never by the error's text):
// ProxyUnreachable: the proxy itself could not be reached (nothing listens there);
// ProxyProtocol: it answered, but not as a SOCKS5 proxy that takes our request;
// Refused: it refused the CONNECT with the reply code `reply` (01-08, or Tor's F0-F7).
enum class Socks5Failure : std::uint8_t { None, ProxyUnreachable, ProxyProtocol, Refused };
struct Socks5Outcome {
  Socks5Failure failure = Socks5Failure::None;
  std::uint8_t reply = 0;  // the refusal's code when failure is Refused
};

// A readable text for a SOCKS5 reply code, Tor's extended onion-service codes (F0..F7)
// included, e.g. "hôte injoignable (SOCKS5 04)".
[[nodiscard]] std::string socks5_reply_text(std::uint8_t code);

// Connects to the proxy at `proxy_host`:`proxy_port` and asks it for a stream to
// `host`:`port` (sent as a domain name, so the proxy resolves it). Returns the socket, ready
// for the stream's bytes, or an error text: the connection error, a protocol error, or the
// proxy's refusal as socks5_reply_text(). No time bound: the caller bounds it.
// A non-empty `isolation` (at most 255 bytes are sent) is offered as the user name of RFC 1929
// authentication: Tor (IsolateSOCKSAuth) never shares a circuit between streams whose
// credentials differ, so each isolation key gets circuits of its own.
// `outcome`, when given, is told how a failure came (left None on success); it must outlive
// the call.
[[nodiscard]] asio::awaitable<Result<asio::ip::tcp::socket>> socks5_connect(std::string proxy_host,
                                                                            std::uint16_t proxy_port, std::string host,
                                                                            std::uint16_t port,
                                                                            std::string isolation = {},
                                                                            Socks5Outcome* outcome = nullptr);

// The same through a proxy listening on the Unix socket `socket_path` (tor's "SocksPort
// unix:"), which only those allowed into its folder can reach. The socket returned is a
// tcp::socket holding the Unix stream's descriptor: reading, writing, shutting down and
// closing work as on TCP (it has no IP endpoints).
[[nodiscard]] asio::awaitable<Result<asio::ip::tcp::socket>> socks5_connect_unix(std::string socket_path,
                                                                                 std::string host, std::uint16_t port,
                                                                                 std::string isolation = {},
                                                                                 Socks5Outcome* outcome = nullptr);

// The SOCKS5 exchange of socks5_connect on a connected socket `s`.
[[nodiscard]] asio::awaitable<Result<asio::ip::tcp::socket>> socks5_handshake(asio::ip::tcp::socket s, std::string host,
                                                                              std::uint16_t port,
                                                                              std::string isolation = {},
                                                                              Socks5Outcome* outcome = nullptr);

}  // namespace vorl::net
