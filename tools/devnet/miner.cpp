/*
 * Turns the mining command line into options, then asks a running development node for one block
 * after another. The argument check and the parser come first; the loop then takes the proxy's
 * address from the endpoints file, builds one HTTP client and reuses it for each request. Errors
 * travel back as text and end the loop with status 1.
 */
#include "devnet/miner.h"

#include <charconv>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/json_reader.h"
#include "net/http_client.h"

namespace vorl::devnet {

namespace {

// Accepts the text only if the number fills it: "10" passes, while "10s" stops at the "s" and
// fails, as do "-5", an empty text and a value too large for unsigned.
bool parse_unsigned(std::string_view text, unsigned* out) {
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return err == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The SOCKS endpoint of the development network running from `data`.
Result<std::string> running_socks(const std::filesystem::path& data) {
  const auto file = data / kEndpointsFile;
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("aucun réseau de développement en marche (" + file.string() + " absent) : lancez vorl-devnet");
  std::stringstream text;
  text << in.rdbuf();
  auto line = json_reader::parse(text.str());
  // The object check must come first, since a string key on another JSON type throws. A missing
  // "socks" reads as null and fails the string test.
  if (!line || !line->is_object() || !(*line)["socks"].is_string()) return fail(file.string() + " illisible");
  return (*line)["socks"].get<std::string>();
}

}  // namespace

bool is_miner_command_line(const std::vector<std::string>& args) {
  unsigned port = 0;
  return args.size() >= 3 && parse_unsigned(args[0], &port);
}

Result<MinerOptions> read_miner_args(const std::vector<std::string>& args, const std::filesystem::path& default_data) {
  if (!is_miner_command_line(args))
    return fail("usage: vorl-devnet PORT VORL_ADDRESS HOST:PORT [--live] [--data DIR] [--block-seconds N]");
  MinerOptions o;
  o.address = args[1];
  // "abc.onion:9000" gives "abc.onion"; without a colon rfind returns npos and the whole text is
  // kept.
  o.node_host = args[2].substr(0, args[2].rfind(':'));
  o.data = default_data;
  for (std::size_t i = 3; i < args.size(); ++i) {
    // Tested before the missing-value check because it takes no value and may be the last
    // argument.
    if (args[i] == "--live") continue;
    if (i + 1 >= args.size()) return fail("option sans valeur : " + args[i]);
    if (args[i] == "--data") {
      o.data = args[++i];
    } else if (args[i] == "--block-seconds") {
      if (!parse_unsigned(args[++i], &o.block_seconds) || o.block_seconds == 0)
        return fail("--block-seconds prend un nombre entier de secondes, au moins 1");
    } else {
      return fail("option inconnue : " + args[i]);
    }
  }
  if (o.address.empty() || o.node_host.empty()) return fail("adresse ou pair manquant");
  return o;
}

int run_miner(const MinerOptions& options, const sigset_t& stop_signals) {
  auto socks = running_socks(options.data);
  if (!socks) {
    std::cerr << "vorl-devnet: " << socks.error() << std::endl;
    return 1;
  }
  // With socks5h the proxy resolves the host name, which matters because an onion name has no
  // ordinary DNS record.
  auto client = net::HttpClient::create({.proxy = "socks5h://" + *socks, .timeout = std::chrono::seconds(30)});
  if (!client) {
    std::cerr << "vorl-devnet: " << client.error() << std::endl;
    return 1;
  }
  Json body = Json::object();
  body["blocks"] = 1;
  body["address"] = options.address;
  const std::string url = "http://" + options.node_host + ":8100/dev/mine";
  std::cout << "⛏️ Mineur de développement : un bloc toutes les " << options.block_seconds << " s pour "
            << options.address.substr(0, 15) << "..." << std::endl;
  for (;;) {
    auto r = client->perform({"POST", url, body.dump()});
    if (!r || r->status != 200) {
      std::cerr << "vorl-devnet: le nœud refuse le minage : " << (r ? r->body : r.error()) << std::endl;
      return 1;
    }
    std::cout << "⛏️ Bloc miné : " << r->body << std::endl;
    const timespec wait{static_cast<time_t>(options.block_seconds), 0};
    // A positive result is the signal's number; a timeout gives -1 and the loop asks for the next
    // block. A blocked stop signal that arrives during the request stays pending and is picked up
    // here.
    if (sigtimedwait(&stop_signals, nullptr, &wait) > 0) return 0;
  }
}

}  // namespace vorl::devnet
