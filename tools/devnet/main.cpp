// vorl-devnet: the wallet's world on one machine (see network.h and --help).
#include <signal.h>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/durable_file.h"
#include "devnet/miner.h"
#include "devnet/network.h"

namespace {

// Goes to stderr with exit code 2 when an option is unknown or lacks its value; asking for help
// prints the longer text to stdout and exits 0.
constexpr const char* kUsage =
    "usage: vorl-devnet [--data DIR] [--block-seconds N] [--miner VORL_ADDRESS] [--socks-port PORT]\n"
    "                   [--from-height answer|ignore]\n"
    "       vorl-devnet PORT VORL_ADDRESS HOST:PORT [--live] [--data DIR] [--block-seconds N]\n";

// Printed exactly as typed, line breaks included. Its figures are not derived from the constants:
// the 50 VORL coinbase and the 3-block wait repeat kBlockReward and kCoinbaseMaturity in
// ledger_state.h, so a change there has to be made here too.
constexpr const char* kHelp = R"(vorl-devnet: a development network for the Vorlcoin wallet, on this machine only.

  vorl-devnet [--data DIR] [--block-seconds N] [--miner VORL_ADDRESS] [--socks-port PORT]
              [--from-height answer|ignore]

Starts three servers on loopback ports of its choosing (the SOCKS stand-in on PORT when given:
a wallet built with the "devnet" CMake preset expects it on 9950):
  - the development node: the Vorlcoin node's requests, checking every transaction it is sent;
    its chain is kept in DIR/chain.jsonl (default: $XDG_DATA_HOME/vorl-devnet, else
    ~/.local/share/vorl-devnet), so a restart keeps every coin;
  - a Bitcoin testnet stand-in (Esplora API) with a faucet, its chain kept in
    DIR/bitcoin.jsonl beside the other, so a restart keeps every BTC too;
  - a SOCKS5 stand-in for the Tor network that joins the node's onion host (port 8100) and the
    two Esplora hosts to them, and the page's price host (port 443) to a price stand-in that
    answers its BTC/USD request with a development figure (50000.00, marked "development").
Once all three answer it prints one line of JSON:
  {"socks":"127.0.0.1:PORT","node_host":"HOST","esplora":["BASE1","BASE2"]}
and the wallet's tool reaches it with
  vorl-call --tor-socks 127.0.0.1:PORT --node-host HOST --esplora BASE1,BASE2 COMMAND ARGS

A block is made every N seconds (default 10; 0: only on request), paying its 50 VORL coinbase
to --miner's address when one is given. Through the SOCKS stand-in, like the node itself:
  mine 5 blocks paying ADDRESS (coinbase spendable 3 blocks later):
    curl --socks5-hostname 127.0.0.1:PORT -d '{"blocks":5,"address":"ADDRESS"}' http://HOST:8100/dev/mine
  fund a Bitcoin testnet address (confirmed at once):
    curl --socks5-hostname 127.0.0.1:PORT -d '{"address":"tb1...","sats":100000}' http://HOST:8100/dev/btc/fund
  mine Bitcoin blocks:
    curl --socks5-hostname 127.0.0.1:PORT -d '{"blocks":1}' http://HOST:8100/dev/btc/mine

Swap locks (HTLCLock): output 0 is spent only by a claim (HTLCClaim, whose secret hashes with
BLAKE3 to the lock's hash) or by a refund (HTLCRefund, naming the lock's hash).
A refund is accepted once the height reaches the lock's own block + its timeout_block
(the height: the last mined block, "blocks" of /info); a lock still waiting for its block
cannot be refunded. So a lock mined in block 100 with timeout_block 144 is refunded from
height 244 on; the wallet's swap status counts the blocks left down to it.

What the development node checks: the form of every transaction, its Dilithium3 and ring
signatures, its commitments' balance, and that no coin (key image, output) is spent twice. What
it cannot check, because the protocol carries neither: who owns a coin (a claim or a refund pays
whatever address it names) and what amount a sealed output holds (a claim or refund pays the
amount it says, whatever the lock holds). Try money flows here, not their economics.

With the mining node's command line (what the wallet's exported miner script runs):
  vorl-devnet PORT VORL_ADDRESS HOST:PORT [--live] [--data DIR] [--block-seconds N]
it is a development miner instead: it finds the network running from DIR and asks its node at
HOST for a block paying VORL_ADDRESS at once and then every N seconds (default 10).

Stop it with Ctrl-C (SIGINT) or SIGTERM: it exits 0, and every transaction it accepted is
already on disk.
)";

// True only when the whole text is a number that fits: "10" passes, while "", "-1", "10s" and a
// value too large for unsigned fail. On "10s" the 10 has already been written to *out, so callers
// must not use it after a false.
bool parse_unsigned(std::string_view text, unsigned* out) {
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return err == std::errc() && end == text.data() + text.size();
}

std::filesystem::path default_data_folder() {
  // A relative XDG_DATA_HOME is ignored, as is an empty one; otherwise the folder would depend on
  // the directory the program is started from.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
    return std::filesystem::path(xdg) / "vorl-devnet";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".local/share/vorl-devnet";
}

}  // namespace

// Runs as one of two programs, chosen by the shape of the command line: the miner, or the network,
// which starts, publishes its endpoints, sleeps until a signal and stops. Exit codes on the
// network side are 0 after a normal stop or --help, 1 when the network cannot start and 2 for a
// bad command line.
int main(int argc, char** argv) {
  // Blocked before any thread starts, so that only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Threads inherit the mask of the thread that creates them, so this has to precede both
  // run_miner and Network::start. With a signal left unblocked, its default action would end the
  // process before stop() and the removal of the endpoints file.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  const std::vector<std::string> args(argv + 1, argv + argc);
  // Decided before the option loop, which would refuse the miner's leading PORT as an unknown
  // option.
  if (vorl::devnet::is_miner_command_line(args)) {
    // Handed the same default folder the network uses, so that without --data both sides mean the
    // same place.
    auto miner = vorl::devnet::read_miner_args(args, default_data_folder());
    if (!miner) {
      std::cerr << "vorl-devnet: " << miner.error() << std::endl;
      return 2;
    }
    return vorl::devnet::run_miner(*miner, stop_signals);
  }

  vorl::devnet::NetworkOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view opt = argv[i];
    if (opt == "--help" || opt == "-h") {
      std::cout << kHelp;
      return 0;
    }
    // Past this point each option takes a value, so a last argument standing alone gets the usage
    // text, whether known or not.
    if (i + 1 >= argc) {
      std::cerr << kUsage;
      return 2;
    }
    // Steps over the value as well, whatever it looks like: in "--miner --help" the second word
    // becomes the address and no help is shown.
    const std::string_view value = argv[++i];
    if (opt == "--data") {
      options.data = std::filesystem::path(value);
    } else if (opt == "--block-seconds") {
      // 0 is accepted here and means that blocks are made only on request.
      if (!parse_unsigned(value, &options.block_seconds)) {
        std::cerr << "vorl-devnet: --block-seconds takes a whole number of seconds\n";
        return 2;
      }
    } else if (opt == "--miner") {
      options.miner_address = value;
    } else if (opt == "--from-height") {
      // "ignore": GET /all_transactions?from_height=H answers the whole list, as a node that
      // does not know the query does.
      if (value != "answer" && value != "ignore") {
        std::cerr << "vorl-devnet: --from-height takes answer or ignore\n";
        return 2;
      }
      options.ignore_from_height = value == "ignore";
    } else if (opt == "--socks-port") {
      unsigned port = 0;
      // The range is tested on the wider type before the cast: 70000 cast straight to 16 bits
      // would quietly become port 4464. 0 is refused too; leaving the option out is how to let the
      // program choose.
      if (!parse_unsigned(value, &port) || port == 0 || port > 65535) {
        std::cerr << "vorl-devnet: --socks-port takes a port number (1 to 65535)\n";
        return 2;
      }
      options.socks_port = static_cast<std::uint16_t>(port);
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  // From here on options.data holds a value, which the dereferences below rely on.
  if (!options.data) options.data = default_data_folder();

  auto network = vorl::devnet::Network::start(options);
  if (!network) {
    std::cerr << "vorl-devnet: " << network.error() << std::endl;
    return 1;
  }
  const std::string line = (*network)->endpoints();
  // Where the development miner finds this network.
  const auto endpoints = *options.data / vorl::devnet::kEndpointsFile;
  // Written before the line goes to stdout, so a script that waits for that line can start the
  // miner at once. A failure is only reported: the network is already serving, and what suffers is
  // the miner's way of finding it.
  if (auto ec = vorl::replace_file_durably(endpoints, line + "\n"); ec)
    std::cerr << "vorl-devnet: " << endpoints.string() << " : " << ec.message() << std::endl;
  // Flushed by std::endl, so a program reading through a pipe gets the line now and not at exit.
  // Other messages go to stderr, leaving stdout with this single line to parse.
  std::cout << line << std::endl;
  std::cerr << "vorl-devnet: chain in " << options.data->string() << "; Ctrl-C stops" << std::endl;
  int sig = 0;
  // The main thread sleeps here while the network's threads do the work. A signal sent during
  // start-up stayed pending because it was blocked, so this call then returns immediately.
  sigwait(&stop_signals, &sig);
  (*network)->stop();
  std::error_code ignored;
  // Removed once the network has stopped, so a later miner is not sent to ports that nobody
  // serves. The error_code form does not throw for a file that cannot be removed, and the exit
  // code stays 0.
  std::filesystem::remove(endpoints, ignored);
  return 0;
}
