// The local SOCKS5 bridge: a small SOCKS5 server (no authentication, CONNECT to IPv4 and
// domain-name targets) whose every connection becomes a stream through the shared Tor client.
// The Bitcoin wallet reaches Esplora through it as "socks5h://127.0.0.1:9150".
#pragma once

#include <chrono>
#include <cstdint>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "base/result.h"
#include "tor/tor_client.h"

namespace vorl {

// A connection that has not finished its SOCKS5 request within this time is closed without a
// reply, so that idle or trickling clients cannot pile up connections.
inline constexpr std::chrono::seconds kBridgeHandshakeLimit{30};

// Binds 127.0.0.1:9150 and, on success, logs the opening line and starts the accept loop as a
// detached task that owns the listener and `client`. On failure logs
// "⚠️ [TOR] Impossible d'ouvrir le port 9150" and drops `client`. Never reported to the caller.
asio::awaitable<void> start_tor_socks_proxy(TorHandle client);

// Binds `address`:`port` (port 0: any free port) and starts the accept loop as a detached task.
// Returns the bound port, or the bind error's text ("could not resolve to any address" when
// `address` resolves to nothing). Used by start_tor_socks_proxy and by tests.
[[nodiscard]] Result<std::uint16_t> start_socks_bridge(const std::string& address, std::uint16_t port,
                                                       TorHandle client,
                                                       std::chrono::steady_clock::duration handshake_limit =
                                                           kBridgeHandshakeLimit);

}  // namespace vorl
