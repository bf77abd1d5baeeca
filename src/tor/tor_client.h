// The wallet's one Tor client: created lazily by get_tor_client, kept for the life of the
// process, shared by every user through cheap handle clones.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "base/result.h"
#include "net/socks5_client.h"

namespace vorl::tor {

// A bootstrapped Tor client. Implementations: the private tor process (tor_process_client.h)
// and an existing SOCKS5 proxy (socks_tor_client.h). Thread-safe: streams may be opened
// concurrently from any number of tasks.
class TorClient {
 public:
  virtual ~TorClient() = default;

  // Opens a data stream through Tor to `host`:`port`; the host name is resolved by Tor, and
  // onion services are allowed. Returns a socket carrying the stream's bytes, or the client's
  // error text. No time bound of its own: callers bound it.
  [[nodiscard]] virtual asio::awaitable<Result<asio::ip::tcp::socket>> open_stream(std::string host,
                                                                                   std::uint16_t port) = 0;

  // open_stream, also telling `outcome` (which must outlive the call) how a failure came when
  // the client knows it from a SOCKS5 exchange; a client that does not leaves it None.
  [[nodiscard]] virtual asio::awaitable<Result<asio::ip::tcp::socket>> open_stream_telling(
      std::string host, std::uint16_t port, net::Socks5Outcome* outcome) {
    (void)outcome;
    co_return co_await open_stream(std::move(host), port);
  }

  // False once the client can never open a stream again (its tor process has exited), so that
  // the next user starts a new one. Thread-safe.
  [[nodiscard]] virtual bool alive() { return true; }
};

// A handle on the shared client; copying it is the "clone".
using TorHandle = std::shared_ptr<TorClient>;

// Returns the shared client, bootstrapping it on first use: up to three attempts with a
// 3-second pause after each failure, all while holding TOR_CLIENT so that concurrent first
// users share one bootstrap. Also makes sure the SOCKS5 bridge is open (open_wallet_bridge).
// On failure returns TorError::StartFailed ("Impossible de démarrer Tor après 3 tentatives");
// the next call starts again at attempt 1. A stored client that is no longer alive (its tor
// died) is dropped with the line "⚠️ [TOR] Le processus Tor s'est arrêté : redémarrage" and a
// new one bootstrapped.
// A client made before the Tor settings last changed (config::tor_generation) is dropped with
// "🔁 [TOR] Réglages réseau changés : nouveau client Tor" and a new one bootstrapped from the
// current settings; calls that hold the old handle finish with it.
// Each step is reported as a "tor-status" (tor_status.h): connecting when a bootstrap begins
// (and again, with the failed attempt's reason, before each retry), connected on success,
// failed with TorError::StartFailedBecause's text, "Impossible de démarrer Tor après 3
// tentatives : " + the last reason (StartFailed's alone when there is none).
// Once ready it costs one uncontended lock, a liveness check and a copy.
[[nodiscard]] asio::awaitable<Result<TorHandle>> get_tor_client();

namespace testing {
// One bootstrap attempt; by default the backend chosen by config::tor_socks().
using TorBootstrap = std::function<asio::awaitable<Result<TorHandle>>()>;
// Test seam: replaces the bootstrap attempt (nullptr restores the default).
void set_tor_bootstrap(TorBootstrap bootstrap);
// Test seam: forgets the stored client, so the next get_tor_client bootstraps again.
void reset_tor_client();
}  // namespace testing

}  // namespace vorl::tor
