// The Tor client backend that is the wallet's private tor process.
#pragma once

#include <chrono>

#include "tor/tor_client.h"
#include "tor/tor_process.h"

namespace vorl::tor {

// How long a bootstrap attempt may go without any progress reported by tor before it counts
// as failed. Tor reports progress in small steps (connecting, handshaking, loading the
// directory, building circuits), each normally seconds apart even on slow links; 90 s of
// silence means it is stuck (no network, blocked relays).
inline constexpr std::chrono::seconds kBootstrapStallLimit{90};

// How often the bootstrap phase is read over the control port.
inline constexpr std::chrono::milliseconds kBootstrapPollInterval{250};

struct TorProcessBootstrapOptions {
  TorProcessOptions process;
  std::chrono::steady_clock::duration stall_limit = kBootstrapStallLimit;
};

// The product's options: config::tor_binary(), tor_data_dir(), kBootstrapStallLimit, the torrc
// lines of the bridges in force (config::tor_bridges) followed by the user's own torrc lines.
// Fails with the text of settings::bridge_torrc_lines or settings::user_torrc_lines.
[[nodiscard]] Result<TorProcessBootstrapOptions> default_tor_process_options();

// One bootstrap attempt: starts tor, reads its bootstrap phase over the control port until
// PROGRESS=100. Fails when tor exits, reports a bootstrap error (a problem it advises to warn
// about), or makes no progress for `stall_limit`; the process is stopped before this returns
// the error: TorProcess::spawn's, TorError::TorExited, StalledWithoutControlPort, Stalled,
// ControlPortFailed, BootstrapFailed, BootstrapFailedBecause, SocksPortFailed,
// UnreadableSocksPort. On success the client owns the process, which ends with the wallet.
[[nodiscard]] asio::awaitable<Result<TorHandle>> bootstrap_tor_process(TorProcessBootstrapOptions options);

}  // namespace vorl::tor
