// The local SOCKS5 bridge: a small SOCKS5 server (CONNECT to IPv4 and domain-name targets) whose
// every connection becomes a stream through the shared Tor client. The wallet's own bridge
// requires a user name and password (RFC 1929) made at random when the process starts and
// known only to its clients (the Bitcoin wallet, "socks5h://USER:PASS@127.0.0.1:9150", and the
// web view), so that no other local program can ride on the wallet's Tor.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "base/result.h"
#include "tor/tor_client.h"

namespace vorl::tor {

// A connection that has not finished its SOCKS5 request within this time is closed without a
// reply, so that idle or trickling clients cannot pile up connections.
inline constexpr std::chrono::seconds kBridgeHandshakeLimit{30};

// At most this many connections are served at once. The Bitcoin wallet opens a handful; any
// local process could otherwise open thousands, use up the process's open files and so make
// the wallet's own node requests fail. When every slot is taken, the oldest connection still
// in its handshake (not yet through authentication and request) is closed for the newcomer;
// when every slot relays, the newcomer is closed at once, without a reply.
inline constexpr std::size_t kBridgeMaxConnections = 64;

// After a failed accept (most often: no open file left) the loop pauses this long before the
// next one, instead of retrying at full speed while nothing can be accepted.
inline constexpr std::chrono::milliseconds kBridgeAcceptBackoff{100};

// The port the wallet's bridge prefers, where Tor Browser's own SOCKS port also is.
inline constexpr std::uint16_t kBridgePreferredPort = 9150;

// An RFC 1929 user name and password (each at most 255 bytes).
struct BridgeCredentials {
  std::string user;
  std::string password;
};

// The wallet's bridge's credentials: 32 random hexadecimal characters each, made once per
// process.
[[nodiscard]] const BridgeCredentials& wallet_bridge_credentials();

// Opens the wallet's bridge once per process, at start, before any Tor exists: every stream
// it relays waits for get_tor_client (whose bounded attempts bound the wait) and the
// connection is closed without a reply when Tor cannot start. Binds 127.0.0.1:9150 and logs
// "🥷 [PROXY] Micro-serveur SOCKS5 ouvert sur le port 9150 !"; when another program holds
// 9150 (Tor Browser, any local process), binds a free loopback port instead and logs
// "⚠️ [PROXY] Port 9150 occupé : micro-serveur SOCKS5 ouvert sur le port N", so that none of
// the wallet's traffic goes to whatever holds 9150. Later calls return the same port at once.
// Returns the bound port, or the bind error's text (also logged as
// "⚠️ [TOR] Impossible d'ouvrir le port 9150"). Thread-safe.
[[nodiscard]] Result<std::uint16_t> open_wallet_bridge();

// The one place the bridge's port is known: the port open_wallet_bridge bound, or 9150 before
// it ran. Every client of the bridge (the Bitcoin HTTP clients, the web view) takes it here.
[[nodiscard]] std::uint16_t wallet_bridge_port();

// "socks5h://USER:PASS@127.0.0.1:" + wallet_bridge_port() with wallet_bridge_credentials(): host
// names resolved by the proxy, inside Tor.
[[nodiscard]] std::string wallet_bridge_proxy_url();

// open_wallet_bridge with `preferred` instead of 9150 and `client` instead of the shared
// client (the wallet's credentials required), not remembered by the process. Tests only.
[[nodiscard]] Result<std::uint16_t> open_bridge_preferring(std::uint16_t preferred, TorHandle client);

// A client whose streams wait for the shared client (get_tor_client) and then open through
// it; get_tor_client's error text when Tor cannot start.
[[nodiscard]] TorHandle make_waiting_tor_client();

// Binds `address`:`port` (port 0: any free port) and starts the accept loop as a detached task.
// Returns the bound port, or the bind error (net::NetError::NameNotFound when
// `address` resolves to nothing). Used by start_tor_socks_proxy and by tests.
// Without `credentials` the greeting is answered 05 00 whatever is offered. With them, a client
// that does not offer method 02 gets 05 FF ("❌ [PROXY] Client refusé : pas d'identifiants"),
// one that gives other ones gets 01 01 ("❌ [PROXY] Client refusé : identifiants faux"), and
// is closed.
[[nodiscard]] Result<std::uint16_t> start_socks_bridge(
    const std::string& address, std::uint16_t port, TorHandle client,
    std::chrono::steady_clock::duration handshake_limit = kBridgeHandshakeLimit,
    std::size_t max_connections = kBridgeMaxConnections, std::optional<BridgeCredentials> credentials = std::nullopt);

}  // namespace vorl::tor
