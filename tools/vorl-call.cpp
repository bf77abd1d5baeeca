// vorl-call: runs one command of the wallet's registry without a window.
//   vorl-call [--tor-socks HOST:PORT] [--node-host HOST] [--esplora PRIMARY,FALLBACK] COMMAND [JSON-ARGS | -]
//   vorl-call --list-commands
// JSON-ARGS given as "-" is read from standard input: a command line is readable by every local
// user (/proc/PID/cmdline), standard input is not, so seeds and passwords belong there.
// The last line of standard output is {"ok":VALUE} or {"error":"TEXT"}. Exit status: 0 on
// success, 1 on a command error, 2 on a usage error.
#include <cstdio>
#include <future>
#include <cerrno>
#include <unistd.h>
#include <iostream>
#include <string>

#include "app/registry.h"
#include "app/setup.h"
#include "base/config.h"
#include "base/core_dumps.h"
#include "base/json_reader.h"
#include "base/log.h"
#include "base/runtime.h"
#include "crypto/wipe.h"
#include "tor/network_settings.h"

namespace {

int usage(const std::string& why) {
  std::cerr << "vorl-call: " << why << "\n"
            << "usage: vorl-call [--tor-socks HOST:PORT] [--node-host HOST] [--esplora PRIMARY,FALLBACK] COMMAND "
               "[JSON-ARGS | -]\n"
            << "       vorl-call --list-commands\n"
            << "JSON-ARGS \"-\" reads the arguments from standard input; use it for seeds and passwords,\n"
            << "which any local user can read on a command line.\n";
  return 2;
}

// Arguments larger than this are no command's: a runaway pipe is refused rather than read whole.
constexpr std::size_t kMaxStdinArgs = 16u << 20;

// All of standard input, or an error text. The buffer is wiped by the caller (it may hold secrets).
[[nodiscard]] bool read_stdin_args(std::string& out, std::string& why) {
  char buf[4096];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      why = "cannot read JSON-ARGS from standard input";
      ok = false;
      break;
    }
    if (out.size() + static_cast<std::size_t>(n) > kMaxStdinArgs) {
      why = "JSON-ARGS on standard input is larger than 16 MiB";
      ok = false;
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  vorl::secure_wipe(buf, sizeof buf);
  return ok;
}

// The registry's table as one JSON array: [{"name":…,"inline":…,"args":[{"name":…,"type":…}]}].
// The page's contract test checks every call the page makes against it.
int list_commands() {
  nlohmann::json table = nlohmann::json::array();
  for (const auto& c : vorl::app::commands()) {
    nlohmann::json args = nlohmann::json::array();
    for (const auto& a : c.args) args.push_back({{"name", a.key}, {"type", vorl::app::arg_type_name(a.type)}});
    table.push_back({{"name", c.name}, {"inline", c.is_inline()}, {"args", std::move(args)}});
  }
  std::cout << table.dump() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto hardened = vorl::disable_core_dumps(); !hardened) std::cerr << "vorl-call: " << hardened.error() << "\n";
  if (argc == 2 && std::string(argv[1]) == "--list-commands") return list_commands();
  // The user's network settings as the wallet reads them; the options below replace them.
  (void)vorl::settings::load();
  int i = 1;
  for (; i < argc; ++i) {
    std::string opt = argv[i];
    if (opt.rfind("--", 0) != 0) break;
    if (i + 1 >= argc) return usage("option " + opt + " needs a value");
    std::string value = argv[++i];
    if (opt == "--tor-socks") {
      auto ep = vorl::config::parse_host_port(value);
      if (!ep) return usage("--tor-socks expects HOST:PORT");
      vorl::config::set_tor_socks(*ep);
    } else if (opt == "--node-host") {
      if (value.empty()) return usage("--node-host expects a host name");
      vorl::config::set_node_host(value);
    } else if (opt == "--esplora") {
      auto comma = value.find(',');
      if (comma == std::string::npos) return usage("--esplora expects PRIMARY,FALLBACK");
      vorl::config::set_esplora(value.substr(0, comma), value.substr(comma + 1));
    } else {
      return usage("unknown option " + opt);
    }
  }
  if (i >= argc) return usage("missing COMMAND");
  std::string name = argv[i++];
  nlohmann::json args = nlohmann::json::object();
  if (i < argc) {
    std::string text = argv[i++];
    if (text == "-") {
      text.clear();
      std::string why;
      if (!read_stdin_args(text, why)) {
        vorl::secure_wipe(text.data(), text.size());
        return usage(why);
      }
    }
    // Arguments may hold secrets: a syntax error names only where it is.
    auto parsed = vorl::json_reader::parse(text, vorl::json_reader::Errors::PositionOnly);
    vorl::secure_wipe(text.data(), text.size());
    if (!parsed) return usage("JSON-ARGS is not JSON: " + parsed.error());
    args = std::move(*parsed);
  }
  if (i < argc) return usage("too many arguments");

  vorl::start_runtime();
  std::promise<vorl::Result<vorl::Json>> done;
  auto answer_future = done.get_future();
  vorl::app::dispatch(name, args, [&done](vorl::Result<vorl::Json> answer) { done.set_value(std::move(answer)); });
  auto answer = answer_future.get();
  vorl::log_line(vorl::app::reply_text(answer));
  std::fflush(stdout);
  // Background tasks (tor, the bridge) must not hold the process: leave at once.
  std::_Exit(answer ? 0 : 1);
}
