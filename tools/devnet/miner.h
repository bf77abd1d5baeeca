// The development miner: what the wallet's exported miner script starts on the development
// network. Its command line is the mining node's:
//   vorl-devnet PORT VORL_ADDRESS HOST:PORT [--live] [--data DIR] [--block-seconds N]
// It finds the development network running on this machine from the endpoints file that
// vorl-devnet keeps in its data folder, and asks the node at HOST (port 8100, through that
// network's SOCKS stand-in) for one block paying VORL_ADDRESS at once and then every N seconds
// (default 10), printing a line per block, until SIGINT or SIGTERM. The first PORT and the
// peer's port belong to a real mining node and are not used.
#pragma once

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace vorl::devnet {

// The file in the data folder where a running vorl-devnet keeps its JSON line.
inline constexpr const char* kEndpointsFile = "endpoints.json";

struct MinerOptions {
  std::string address;
  std::string node_host;
  std::filesystem::path data;
  unsigned block_seconds = 10;
};

// Reads the miner's command line (argv without the program name): the options, or the usage
// error's text.
[[nodiscard]] Result<MinerOptions> read_miner_args(const std::vector<std::string>& args,
                                                   const std::filesystem::path& default_data);

// Whether argv (without the program name) is the mining node's command line: a port number
// first.
[[nodiscard]] bool is_miner_command_line(const std::vector<std::string>& args);

// Mines until one of `stop_signals` (blocked by the caller) arrives; the exit status: 0 when
// stopped by a signal, 1 when the network cannot be found or refuses.
[[nodiscard]] int run_miner(const MinerOptions& options, const sigset_t& stop_signals);

}  // namespace vorl::devnet
