// vorl-call: runs one command of the wallet's registry without a window.
//   vorl-call [--tor-socks HOST:PORT] [--node-host HOST] [--esplora PRIMARY,FALLBACK] COMMAND [JSON-ARGS | -]
//   vorl-call [OPTIONS] --batch
//   vorl-call --list-commands
// --batch reads one call per line of standard input, {"cmd":NAME,"args":{…}} ("args" may be left
// out), and writes one answer line per call on standard output, in order; the diagnostic lines
// go to standard error then. One process serves them all: the same registry, Tor client and
// bridge from one call to the next. Exit status 0 when every call succeeded, 1 when one failed,
// 2 when a line was not such a call (its answer line is {"error":…} too).
// JSON-ARGS given as "-" is read from standard input: a command line is readable by every local
// user (/proc/PID/cmdline), standard input is not, so seeds and passwords belong there.
// Tor's status events ("tor-status", as the page gets them) are diagnostic lines:
// "📡 [EVENT] tor-status {…}".
// The last line of standard output is {"ok":VALUE} or {"error":"TEXT"}. Exit status: 0 on
// success, 1 on a command error, 2 on a usage error.
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <future>
#include <iostream>
#include <string>

#include "app/command_results.h"
#include "app/registry.h"
#include "app/setup.h"
#include "base/config.h"
#include "base/core_dumps.h"
#include "base/json_reader.h"
#include "base/log.h"
#include "base/runtime.h"
#include "crypto/wipe.h"
#include "settings/network_settings.h"
#include "tor/tor_status.h"

namespace {

int usage(const std::string& why) {
  std::cerr << "vorl-call: " << why << "\n"
            << "usage: vorl-call [--tor-socks HOST:PORT] [--node-host HOST] [--esplora PRIMARY,FALLBACK] COMMAND "
               "[JSON-ARGS | -]\n"
            << "       vorl-call [--tor-socks HOST:PORT] [--node-host HOST] [--esplora PRIMARY,FALLBACK] --batch\n"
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
  vorl::crypto::secure_wipe(buf, sizeof buf);
  return ok;
}

// The registry's table as one JSON array: [{"name":…,"inline":…,"args":[{"name":…,"type":…}]}].
// The page's contract test checks every call the page makes against it.
// Each command with its arguments and the shape of its answer (app/command_results.h); a command
// whose answer has no shape fails the listing, so that the page's call table cannot miss one.
int list_commands() {
  nlohmann::json table = nlohmann::json::array();
  for (const auto& c : vorl::app::commands()) {
    const auto result = vorl::app::result_type(c.name);
    if (!result) {
      std::cerr << "vorl-call: the command " << c.name << " has no result type (app/command_results.cpp)\n";
      return 1;
    }
    nlohmann::json args = nlohmann::json::array();
    for (const auto& a : c.args) args.push_back({{"name", a.key}, {"type", vorl::app::arg_type_name(a.type)}});
    table.push_back({{"name", c.name}, {"inline", c.is_inline()}, {"args", std::move(args)}, {"result", *result}});
  }
  if (vorl::app::result_type_count() != table.size()) {
    std::cerr << "vorl-call: app/command_results.cpp names a command the registry does not have\n";
    return 1;
  }
  std::cout << table.dump() << "\n";
  return 0;
}

// One call, waited for.
vorl::Result<vorl::Json> call(const std::string& name, const nlohmann::json& args) {
  std::promise<vorl::Result<vorl::Json>> done;
  auto answer = done.get_future();
  vorl::app::dispatch(name, args, [&done](vorl::Result<vorl::Json> a) { done.set_value(std::move(a)); });
  return answer.get();
}

// The calls of standard input, one per line, each answered on its own line of `answers`.
int run_batch(FILE* answers) {
  vorl::start_runtime();
  int status = 0;
  std::string line;
  for (;;) {
    line.clear();
    int c = 0;
    bool too_long = false;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
      if (line.size() < kMaxStdinArgs) line.push_back(static_cast<char>(c));
      else too_long = true;
    }
    if (c == EOF && line.empty()) break;
    if (line.find_first_not_of(" \t\r") == std::string::npos) {
      if (c == EOF) break;
      continue;
    }
    vorl::Result<vorl::Json> answer = vorl::fail("");
    // Lines may hold secrets: a syntax error names only where it is.
    auto parsed = too_long ? vorl::Result<nlohmann::json>(vorl::fail("line longer than 16 MiB"))
                           : vorl::json_reader::parse(line, vorl::json_reader::Errors::PositionOnly);
    vorl::crypto::secure_wipe(line.data(), line.size());
    const bool call_shaped = parsed && parsed->is_object() && parsed->contains("cmd") && (*parsed)["cmd"].is_string() &&
                             (!parsed->contains("args") || (*parsed)["args"].is_object());
    if (!call_shaped) {
      answer = vorl::fail(parsed ? std::string("a batch line is {\"cmd\":NAME,\"args\":{...}}")
                                 : "a batch line is not JSON: " + parsed.error().text());
      status = 2;
    } else {
      const nlohmann::json args = parsed->contains("args") ? (*parsed)["args"] : nlohmann::json::object();
      answer = call((*parsed)["cmd"].get<std::string>(), args);
      if (!answer && status == 0) status = 1;
    }
    const std::string text = vorl::app::reply_text(answer) + "\n";
    std::fwrite(text.data(), 1, text.size(), answers);
    std::fflush(answers);
    if (c == EOF) break;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto hardened = vorl::disable_core_dumps(); !hardened) std::cerr << "vorl-call: " << hardened.error() << "\n";
  if (argc == 2 && std::string(argv[1]) == "--list-commands") return list_commands();
  // The user's network settings as the wallet reads them; the options below replace them.
  (void)vorl::settings::load();
  // What the window's page would be told about Tor, as diagnostic lines (scripts and tests
  // follow a bootstrap by them).
  vorl::tor::set_tor_status_sink([](std::string_view name, const vorl::Json& payload) {
    vorl::log_line("📡 [EVENT] " + std::string(name) + " " + payload.dump());
  });
  int i = 1;
  bool batch = false;
  for (; i < argc; ++i) {
    std::string opt = argv[i];
    if (opt.rfind("--", 0) != 0) break;
    if (opt == "--batch") {
      batch = true;
      continue;
    }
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
  if (batch) {
    if (i < argc) return usage("--batch takes its calls from standard input, not COMMAND");
    // Standard output carries the answers only: the diagnostic lines go to standard error.
    std::fflush(stdout);
    const int answers_fd = ::dup(STDOUT_FILENO);
    FILE* answers = answers_fd >= 0 ? ::fdopen(answers_fd, "w") : nullptr;
    if (answers == nullptr || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return usage("cannot set up standard output");
    const int status = run_batch(answers);
    std::fflush(answers);
    std::fflush(stdout);
    std::_Exit(status);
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
        vorl::crypto::secure_wipe(text.data(), text.size());
        return usage(why);
      }
    }
    // Arguments may hold secrets: a syntax error names only where it is.
    auto parsed = vorl::json_reader::parse(text, vorl::json_reader::Errors::PositionOnly);
    vorl::crypto::secure_wipe(text.data(), text.size());
    if (!parsed) return usage("JSON-ARGS is not JSON: " + parsed.error().text());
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
