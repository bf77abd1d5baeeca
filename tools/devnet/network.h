// The development network in one object: the development node (the node's requests over
// HTTP/1.1 on a loopback port, answered from a Chain), the Esplora stand-in mining its own
// Bitcoin blocks, and the SOCKS5 stand-in for the Tor network that joins the node's onion host
// (port 8100) and the two Esplora hosts (port 80) to them, plus the block timer; the price host
// (port 443) reaches its stand-in (price_server.h), which answers the page's BTC/USD request
// with a development figure.
//
// The node also answers the development controls, with JSON bodies:
//   POST /dev/mine      {"blocks":N,"address":"VORL ADDRESS"}  -> {"height":H}
//   POST /dev/btc/mine  {"blocks":N}                           -> {"height":H}
//   POST /dev/btc/fund  {"address":"tb1…","sats":N}            -> {"txid":"…"}
// A refused request is answered 400 with the reason in the status line (which the wallet's
// error text quotes) and in the body as {"error":"…"}. A request carrying the header
// "X-Devnet-Chunked: 1" is answered chunked.
//
// Thread-safety: endpoints() may be called from any thread; stop() once, from one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace vorl::devnet {

// The node's onion host: fixed, so that a wallet built for the development network names it.
inline constexpr const char* kNodeHost = "vorldevnetnodeaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.onion";
inline constexpr const char* kEsploraPrimaryHost = "esplora-primary.devnet";
inline constexpr const char* kEsploraFallbackHost = "esplora-fallback.devnet";

struct NetworkOptions {
  std::optional<std::filesystem::path> data;  // the chain's folder; none: in memory
  unsigned block_seconds = 10;                // 0: blocks only on request
  std::string miner_address;                  // the timer's coinbase (none: its blocks pay no one)
  std::uint16_t socks_port = 0;               // the SOCKS stand-in's port (0: one the system picks)
  // Answers "/all_transactions?from_height=H" with the whole list, as a node that does not know
  // the query does (to measure a wallet against one).
  bool ignore_from_height = false;
};

class Network {
 public:
  // Opens the chain and starts the three servers and the timer. Fails with the chain's text, or
  // "Port SOCKS N indisponible : REASON" when the SOCKS port asked for cannot be had.
  [[nodiscard]] static Result<std::unique_ptr<Network>> start(const NetworkOptions& options);
  ~Network();  // stop()
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  // {"socks":"127.0.0.1:PORT","node_host":HOST,"esplora":[BASE1,BASE2]}, compact.
  [[nodiscard]] std::string endpoints() const;

  // Stops the timer, then the servers; every accepted transaction is already on disk.
  void stop();

  struct Impl;

 private:
  explicit Network(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorl::devnet
