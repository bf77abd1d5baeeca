/*
 * Opens a connection to a host through a SOCKS5 proxy. Two entry points reach the proxy, one over
 * TCP and one over a Unix socket, and both pass the open socket to socks5_handshake, which
 * negotiates a method, authenticates when an isolation string is given, and asks for the
 * destination. On success the caller gets the same socket, positioned at the first byte from the
 * destination. The optional outcome is set to the failure that would apply before the steps that
 * can fail, so an early return leaves the right value in it.
 */
#include "net/socks5_client.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "net/net_error.h"
#include "net/tcp.h"

#include <unistd.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vorl::net {

using asio::ip::tcp;

// Appends the code in two hex digits so that unknown ones stay identifiable: 0x05 gives "connexion
// refusée (SOCKS5 05)", 0x99 gives "erreur SOCKS inconnue (SOCKS5 99)".
std::string socks5_reply_text(std::uint8_t code) {
  const char* what = nullptr;
  switch (code) {
    case 0x01: what = "échec général du serveur SOCKS"; break;
    case 0x02: what = "connexion refusée par les règles du proxy"; break;
    case 0x03: what = "réseau injoignable"; break;
    case 0x04: what = "hôte injoignable"; break;
    case 0x05: what = "connexion refusée"; break;
    case 0x06: what = "délai de connexion dépassé"; break;
    case 0x07: what = "commande non prise en charge"; break;
    case 0x08: what = "type d'adresse non pris en charge"; break;
    case 0xF0: what = "descripteur du service onion introuvable"; break;
    case 0xF1: what = "descripteur du service onion invalide"; break;
    case 0xF2: what = "échec de l'introduction au service onion"; break;
    case 0xF3: what = "échec du rendez-vous avec le service onion"; break;
    case 0xF4: what = "autorisation client du service onion manquante"; break;
    case 0xF5: what = "autorisation client du service onion refusée"; break;
    case 0xF6: what = "adresse onion invalide"; break;
    case 0xF7: what = "délai d'introduction au service onion dépassé"; break;
    default: what = "erreur SOCKS inconnue"; break;
  }
  char code_text[8];
  std::snprintf(code_text, sizeof code_text, "%02X", code);
  return std::string(what) + " (SOCKS5 " + code_text + ")";
}

namespace {
// Callers may pass a null outcome. Each call overwrites the previous one, so the last one before
// returning counts.
void tell(Socks5Outcome* outcome, Socks5Failure failure, std::uint8_t reply = 0) {
  if (outcome) *outcome = Socks5Outcome{failure, reply};
}
}  // namespace

asio::awaitable<Result<tcp::socket>> socks5_connect(std::string proxy_host, std::uint16_t proxy_port, std::string host,
                                                    std::uint16_t port, std::string isolation, Socks5Outcome* outcome) {
  // The request carries the name's length in one byte, hence 255. Checking here avoids contacting
  // the proxy for a name that cannot be sent.
  if (host.empty() || host.size() > 255) {
    tell(outcome, Socks5Failure::ProxyProtocol);
    co_return fail(NetError::BadSocksHost);
  }
  auto connected = co_await tcp_connect(proxy_host, proxy_port);
  if (!connected) {
    tell(outcome, Socks5Failure::ProxyUnreachable);
    co_return fail(connected.error());
  }
  co_return co_await socks5_handshake(std::move(*connected), std::move(host), port, std::move(isolation), outcome);
}

asio::awaitable<Result<tcp::socket>> socks5_connect_unix(std::string socket_path, std::string host, std::uint16_t port,
                                                         std::string isolation, Socks5Outcome* outcome) {
  if (host.empty() || host.size() > 255) {
    tell(outcome, Socks5Failure::ProxyProtocol);
    co_return fail(NetError::BadSocksHost);
  }
  // Until the socket is ours, a failure means the proxy is not there.
  tell(outcome, Socks5Failure::ProxyUnreachable);
  auto ex = co_await asio::this_coro::executor;
  asio::local::stream_protocol::socket local(ex);
  auto [ec] = co_await local.async_connect(asio::local::stream_protocol::endpoint(socket_path),
                                           asio::experimental::as_tuple(asio::use_awaitable));
  if (ec) co_return fail(stream_error(ec));
  // Everything above reads and writes a tcp::socket; a stream socket's descriptor serves the
  // same calls (recv, send, shutdown, close) whatever its family.
  tcp::socket s(ex);
  std::error_code aec;
  const int fd = local.release(aec);
  if (aec) co_return fail(stream_error(aec));
  s.assign(tcp::v4(), fd, aec);
  // After release() no object owns the descriptor, so it must be closed by hand when the tcp
  // socket did not take it.
  if (aec) {
    ::close(fd);
    co_return fail(stream_error(aec));
  }
  tell(outcome, Socks5Failure::None);
  co_return co_await socks5_handshake(std::move(s), std::move(host), port, std::move(isolation), outcome);
}

asio::awaitable<Result<tcp::socket>> socks5_handshake(tcp::socket s, std::string host, std::uint16_t port,
                                                      std::string isolation, Socks5Outcome* outcome) {
  // Every failure below but the refusal is the proxy not speaking our SOCKS5 (a closed
  // connection included); the refusal is told with its code.
  tell(outcome, Socks5Failure::ProxyProtocol);
  if (host.empty() || host.size() > 255) co_return fail(NetError::BadSocksHost);

  const bool isolated = !isolation.empty();
  // Version 5, one method offered: 0x02 is user and password, 0x00 is no authentication.
  const std::array<std::uint8_t, 3> greeting{0x05, 0x01, static_cast<std::uint8_t>(isolated ? 0x02 : 0x00)};
  if (auto ec = co_await write_all(s, asio::buffer(greeting))) co_return fail(stream_error(ec));
  std::array<std::uint8_t, 2> method{};
  if (auto ec = co_await read_exact(s, asio::buffer(method))) co_return fail(stream_error(ec));
  // With a single method offered, the proxy must echo exactly that one; any other answer, such as
  // 0xFF for none acceptable, ends the handshake.
  if (method[0] != 0x05 || method[1] != greeting[2])
    co_return fail(isolated ? NetError::SocksIsolationRefused : NetError::SocksNoAuthRefused);
  // The isolation string travels as the user name, with a fixed one-letter password: "ab" is sent
  // as 01 02 61 62 01 76. Its length field is one byte, so strings meant to be kept apart must
  // differ within their first 255 bytes.
  if (isolated) {
    // RFC 1929: 01 ulen user plen pass. Tor takes any password; only the difference matters.
    if (isolation.size() > 255) isolation.resize(255);
    std::vector<std::uint8_t> auth;
    auth.reserve(3 + isolation.size() + 1);
    auth.push_back(0x01);
    auth.push_back(static_cast<std::uint8_t>(isolation.size()));
    auth.insert(auth.end(), isolation.begin(), isolation.end());
    auth.push_back(0x01);
    auth.push_back('v');
    if (auto ec = co_await write_all(s, asio::buffer(auth))) co_return fail(stream_error(ec));
    std::array<std::uint8_t, 2> verdict{};
    if (auto ec = co_await read_exact(s, asio::buffer(verdict))) co_return fail(stream_error(ec));
    if (verdict[1] != 0x00) co_return fail(NetError::SocksIsolationRefused);
  }

  // CONNECT, domain name form: 05 01 00 03 len host port (sized up front, no regrowth).
  std::vector<std::uint8_t> request(5 + host.size() + 2);
  // For "a.io" and port 443 the request is 05 01 00 03 04 61 2E 69 6F 01 BB: 5 + 4 + 2 = 11 bytes.
  // The name goes out unresolved, leaving the lookup to the proxy.
  request[0] = 0x05;
  request[1] = 0x01;
  request[2] = 0x00;
  request[3] = 0x03;
  request[4] = static_cast<std::uint8_t>(host.size());
  std::copy(host.begin(), host.end(), request.begin() + 5);
  // The port goes in network byte order, high byte first.
  request[5 + host.size()] = static_cast<std::uint8_t>(port >> 8);
  request[6 + host.size()] = static_cast<std::uint8_t>(port & 0xFF);
  if (auto ec = co_await write_all(s, asio::buffer(request))) co_return fail(stream_error(ec));

  // Version, reply code, a reserved byte and the address type; the type decides how many bytes
  // follow.
  std::array<std::uint8_t, 4> head{};
  if (auto ec = co_await read_exact(s, asio::buffer(head))) co_return fail(stream_error(ec));
  if (head[0] != 0x05) co_return fail(NetError::BadSocksReply);
  // The one failure reported as Refused, with the proxy's code. The rest of the reply is left
  // unread because the socket is given up.
  if (head[1] != 0x00) {
    tell(outcome, Socks5Failure::Refused, head[1]);
    co_return fail(NetError::SocksRefused, socks5_reply_text(head[1]));
  }
  // Bytes left in the reply: the bound address plus two for the port. A domain name is preceded by
  // its own length byte, so a length of 9 leaves 11.
  std::size_t rest = 0;
  switch (head[3]) {
    case 0x01: rest = 4 + 2; break;
    case 0x04: rest = 16 + 2; break;
    case 0x03: {
      std::array<std::uint8_t, 1> len{};
      if (auto ec = co_await read_exact(s, asio::buffer(len))) co_return fail(stream_error(ec));
      rest = len[0] + 2u;
      break;
    }
    default: co_return fail(NetError::BadSocksReply);
  }
  // The bound address is not used, but it must be read off: left in the socket, its bytes would
  // look like the start of the destination's data.
  std::vector<std::uint8_t> bound(rest);
  if (auto ec = co_await read_exact(s, asio::buffer(bound))) co_return fail(stream_error(ec));
  tell(outcome, Socks5Failure::None);
  co_return std::move(s);
}

}  // namespace vorl::net
