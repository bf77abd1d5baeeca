// The wallet on a real, private Tor network (tests/tornet/tornet.sh, started by ctest's fixture
// "tornet" before these tests and stopped after them): vorl-call as a user's wallet, with its
// network settings and torrc in its own XDG_CONFIG_HOME, reaching the development node as an
// onion service and the Esplora stand-in through an exit, with the wallet's own tor, with that
// tor through the network's obfs4 bridge only, and with a tor already running.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/run_program.h"
#include "net/http_client.h"
#include "support/error_text.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorl::test::shell_quote;

const std::string kBuild = VORL_BUILD_DIR;

// The network the fixture made: its DIR/network.json (tornet.sh says what it holds).
const json& network() {
  static const json net = [] {
    const char* dir = std::getenv("VORL_TORNET_DIR");
    const fs::path file = fs::path(dir != nullptr && *dir != '\0' ? dir : kBuild + "/tornet") / "network.json";
    return json::parse(vorl::test::read_all(file), nullptr, false);
  }();
  return net;
}

fs::path make_temp_dir(const char* name) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  return fs::path(::mkdtemp(tmpl.data()));
}

// One user of the wallet: a HOME of its own with the settings folder, the data and the cache
// (where the wallet's tor keeps its state and log) inside.
struct User {
  fs::path home = make_temp_dir("vorl-tornet-home");
  json keys;
  ~User() {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  User() = default;
  User(const User&) = delete;
  User& operator=(const User&) = delete;

  [[nodiscard]] fs::path config_dir() const { return home / "config/VorlcoinWallet"; }
  [[nodiscard]] fs::path tor_dir() const { return home / "cache/vorlcoin-wallet/tor"; }
  [[nodiscard]] std::string address() const { return keys["vorl_address"].get<std::string>(); }

  // settings.json and the torrc the network's tors need, as a user would write them
  // (`full_descriptors` false: without the network's "UseMicrodescriptors 0").
  void configure(const json& settings, bool full_descriptors = true) const {
    fs::create_directories(config_dir());
    fs::permissions(config_dir(), fs::perms::owner_all);
    vorl::test::write_all(config_dir() / "settings.json", settings.dump());
    std::string torrc;
    for (const auto& line : network()["torrc"])
      if (full_descriptors || line != "UseMicrodescriptors 0") torrc += line.get<std::string>() + "\n";
    vorl::test::write_all(config_dir() / "torrc", torrc);
    fs::permissions(config_dir() / "settings.json", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(config_dir() / "torrc", fs::perms::owner_read | fs::perms::owner_write);
  }

  // vorl-call OPTIONS COMMAND ARGS as this user; the {"ok"}/{"error"} line.
  json call(const std::string& command, const json& args = json::object(), const std::string& options = "") const {
    auto run = vorl::test::run_program("env -u XDG_DATA_HOME HOME=" + shell_quote(home.string()) +
                                       " XDG_CONFIG_HOME=" + shell_quote((home / "config").string()) +
                                       " XDG_CACHE_HOME=" + shell_quote((home / "cache").string()) + " " +
                                       shell_quote(kBuild + "/vorl-call") + " " + options + " " + command + " " +
                                       shell_quote(args.dump()) + " 2>&1");
    transcript += run.out;
    return json::parse(run.last_line(), nullptr, false);
  }

  // What the wallet's own tor logged (empty when it started none).
  [[nodiscard]] std::string tor_log() const { return vorl::test::read_all(tor_dir() / "tor.log"); }

  mutable std::string transcript;
};

// The Esplora bases of the network's stand-in, reached through the exit (plain http on
// 127.0.0.1: the settings accept http only for onion hosts, the developer option takes any).
std::string esplora_option() {
  const std::string base = network()["esplora_base"].get<std::string>();
  return "--esplora " + shell_quote(base + "," + base);
}

// POST `path` on the development node through its own SOCKS stand-in (mining and the faucet are
// the test's, not the wallet's).
void devnet_post(const std::string& path, const json& body) {
  auto client = vorl::net::HttpClient::create({.proxy = "socks5h://" + network()["devnet_socks"].get<std::string>()});
  ASSERT_TRUE(client) << client.error();
  auto r = client->perform(
      {"POST", "http://" + network()["devnet_node_host"].get<std::string>() + ":8100" + path, body.dump()});
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->status, 200) << r->body;
}

void generate(User& u) {
  auto made = u.call("generate_pro_wallet", {{"phraseOption", nullptr}});
  ASSERT_TRUE(made.contains("ok")) << made.dump();
  u.keys = made["ok"];
}

json own_tor_settings() { return {{"node_host", network()["onion_host"]}, {"tor_mode", "own"}}; }

class TorNet : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(network().is_object() && network().contains("onion_host"))
        << "no private Tor network: run these through ctest (fixture tornet), inside unshare --net";
  }
};

// The wallet's own tor, joined to the private network by the user's torrc, reaches the
// development node's onion service: its commands answer and a transfer is accepted and seen.
TEST_F(TorNet, OwnTorRunsTheNodesCommandsAndATransferThroughTheOnionService) {
  User a, b;
  a.configure(own_tor_settings());
  b.configure(own_tor_settings());
  generate(a);
  generate(b);
  devnet_post("/dev/mine", {{"blocks", 1}, {"address", a.address()}});
  devnet_post("/dev/mine", {{"blocks", 3}, {"address", ""}});

  auto info = a.call("get_network_info");
  ASSERT_TRUE(info.contains("ok")) << info.dump() << a.transcript;
  EXPECT_GE(info["ok"]["blocks"].get<int>(), 4) << info.dump();
  // That answer came through a tor the wallet started, with the network's lines appended.
  EXPECT_NE(a.tor_log().find("Bootstrapped 100%"), std::string::npos) << a.tor_log();
  const std::string torrc = vorl::test::read_all(a.tor_dir() / "torrc");
  EXPECT_NE(torrc.find(network()["torrc"].back().get<std::string>()), std::string::npos) << torrc;

  auto balance = a.call("get_vorl_balance", {{"keys", a.keys}});
  ASSERT_EQ(balance["ok"], 50.0) << balance.dump();
  auto sent = a.call("send_vorlcoin", {{"recipientKyberHex", b.address()},
                                       {"amount", 12.5},
                                       {"senderDilithiumSecretHex", a.keys["dilithium_secret_hex"]},
                                       {"senderDilithiumPublicHex", a.keys["dilithium_public_hex"]},
                                       {"senderKyberSecretHex", a.keys["kyber_secret_hex"]},
                                       {"senderKyberPublicHex", a.address()}});
  ASSERT_EQ(sent["ok"], "☢️ TX ZKP ENVOYÉE !\nInputs : 1\nOutputs : 2") << sent.dump() << a.transcript;
  devnet_post("/dev/mine", {{"blocks", 1}, {"address", ""}});
  auto received = b.call("get_vorl_balance", {{"keys", b.keys}});
  EXPECT_EQ(received["ok"], 12.5) << received.dump() << b.transcript;
  auto history = b.call("get_history", {{"keys", b.keys}});
  ASSERT_EQ(history["ok"].size(), 1u) << history.dump();
  EXPECT_EQ(history["ok"][0]["status"], "Transfert (Disponible)");
}

// The Bitcoin balance: the wallet's libcurl client through the wallet's SOCKS bridge, its own
// tor, and the network's exit to the Esplora stand-in on 127.0.0.1.
TEST_F(TorNet, OwnTorReadsTheBitcoinBalanceThroughTheBridgeAndAnExit) {
  User u;
  u.configure(own_tor_settings());
  generate(u);
  devnet_post("/dev/btc/fund", {{"address", u.keys["btc_address"]}, {"sats", 150000}});
  auto btc = u.call("get_btc_balance", {{"masterSeedHex", u.keys["master_seed_hex"]}}, esplora_option());
  EXPECT_EQ(btc["ok"], 0.0015) << btc.dump() << u.transcript;
  EXPECT_NE(u.tor_log().find("Bootstrapped 100%"), std::string::npos) << u.tor_log();
}

json bridge_only_settings() {
  json settings = own_tor_settings();
  settings["bridges"] = json::array({network()["bridge_line"]});
  return settings;
}

// Bridges only: the settings' obfs4 line makes the wallet's tor start obfs4proxy and enter the
// network through the private bridge, which is in no consensus, and reach the onion node.
// With microdescriptors, as a user's tor has them: given full descriptors, a tor entering
// through this bridge stops at 75 % (no path past the bridge, NOPATH in its info log).
TEST_F(TorNet, OwnTorThroughTheObfs4BridgeAloneReachesTheOnionNode) {
  User u;
  u.configure(bridge_only_settings(), /*full_descriptors=*/false);
  generate(u);

  auto info = u.call("get_network_info");
  ASSERT_TRUE(info.contains("ok")) << info.dump() << u.transcript << u.tor_log();
  const std::string torrc = vorl::test::read_all(u.tor_dir() / "torrc");
  EXPECT_NE(torrc.find("UseBridges 1\n"), std::string::npos) << torrc;
  EXPECT_NE(torrc.find("ClientTransportPlugin obfs4 exec /"), std::string::npos) << torrc;
  EXPECT_NE(torrc.find("Bridge " + network()["bridge_line"].get<std::string>() + "\n"), std::string::npos) << torrc;
  // The bridge's descriptor, fetched from the bridge itself through obfs4.
  EXPECT_NE(u.tor_log().find("new bridge descriptor 'bridge'"), std::string::npos) << u.tor_log();
  auto balance = u.call("get_vorl_balance", {{"keys", u.keys}});
  EXPECT_EQ(balance["ok"], 0.0) << balance.dump() << u.transcript;
}

// The Bitcoin balance with the obfs4 bridge as the only way in: the wallet's SOCKS bridge, its
// tor through obfs4proxy and the private bridge, a middle relay, and the exit to the Esplora
// stand-in (whose port the exit's microdescriptor lists, see tornet.sh).
TEST_F(TorNet, OwnTorThroughTheObfs4BridgeAloneReadsTheBitcoinBalance) {
  User u;
  u.configure(bridge_only_settings(), /*full_descriptors=*/false);
  generate(u);
  devnet_post("/dev/btc/fund", {{"address", u.keys["btc_address"]}, {"sats", 70000}});
  auto btc = u.call("get_btc_balance", {{"masterSeedHex", u.keys["master_seed_hex"]}}, esplora_option());
  EXPECT_EQ(btc["ok"], 0.0007) << btc.dump() << u.transcript << u.tor_log();
  const std::string torrc = vorl::test::read_all(u.tor_dir() / "torrc");
  EXPECT_NE(torrc.find("Bridge " + network()["bridge_line"].get<std::string>() + "\n"), std::string::npos) << torrc;
  EXPECT_EQ(torrc.find("UseMicrodescriptors 0"), std::string::npos) << torrc;
  EXPECT_NE(u.tor_log().find("new bridge descriptor 'bridge'"), std::string::npos) << u.tor_log();
}

// A Tor already running (the network's own client, as a user's system tor): the wallet starts
// no tor and everything goes through that SOCKS port.
TEST_F(TorNet, AnAlreadyRunningTorCarriesTheNodeAndEsploraAndNoTorIsStarted) {
  User u;
  u.configure(
      {{"node_host", network()["onion_host"]}, {"tor_mode", "existing"}, {"tor_socks", network()["client_socks"]}});
  generate(u);
  devnet_post("/dev/btc/fund", {{"address", u.keys["btc_address"]}, {"sats", 30000}});

  auto info = u.call("get_network_info");
  ASSERT_TRUE(info.contains("ok")) << info.dump() << u.transcript;
  auto balance = u.call("get_vorl_balance", {{"keys", u.keys}});
  EXPECT_EQ(balance["ok"], 0.0) << balance.dump();
  auto btc = u.call("get_btc_balance", {{"masterSeedHex", u.keys["master_seed_hex"]}}, esplora_option());
  EXPECT_EQ(btc["ok"], 0.0003) << btc.dump() << u.transcript;
  EXPECT_FALSE(fs::exists(u.tor_dir() / "torrc")) << "a tor was started";
}

// The pid of the tor whose configuration is `torrc` (the wallet's own), or -1.
pid_t tor_pid_of(const fs::path& torrc) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = vorl::test::read_all(entry.path() / "cmdline");
    for (char& c : cmdline)
      if (c == '\0') c = ' ';
    if (cmdline.find(" -f " + torrc.string()) != std::string::npos) return static_cast<pid_t>(std::stoi(name));
  }
  return -1;
}

// vorl-call --batch as `u`: calls written one line at a time, answers read one line at a time.
class Batch {
 public:
  Batch(const User& u, const std::string& options) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      const int err = ::open((u.home / "batch.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, STDERR_FILENO);
      ::close_range(3, ~0U, 0);
      ::unsetenv("XDG_DATA_HOME");
      ::setenv("HOME", u.home.c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (u.home / "config").c_str(), 1);
      ::setenv("XDG_CACHE_HOME", (u.home / "cache").c_str(), 1);
      const std::string cmd = kBuild + "/vorl-call " + options + " --batch";
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
  }
  ~Batch() {
    if (to_ != nullptr) std::fclose(to_);
    if (from_ != nullptr) std::fclose(from_);
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  json call(const std::string& command, const json& args = json::object()) {
    const std::string line = json{{"cmd", command}, {"args", args}}.dump() + "\n";
    std::fputs(line.c_str(), to_);
    std::fflush(to_);
    char* buf = nullptr;
    std::size_t cap = 0;
    const ssize_t n = ::getline(&buf, &cap, from_);
    const std::string answer = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    std::free(buf);
    return json::parse(answer, nullptr, false);
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

// One process, two calls, the wallet's tor killed between them: the second call notices the
// dead tor, starts another and is answered.
TEST_F(TorNet, TorKilledBetweenTwoBatchCallsIsReplacedAndTheSecondCallAnswered) {
  User u;
  u.configure(own_tor_settings());
  Batch batch(u, "");
  auto first = batch.call("get_network_info");
  ASSERT_TRUE(first.contains("ok")) << first.dump() << vorl::test::read_all(u.home / "batch.err");
  const pid_t tor = tor_pid_of(u.tor_dir() / "torrc");
  ASSERT_GT(tor, 0);
  ASSERT_EQ(::kill(tor, SIGKILL), 0);
  for (int i = 0; i < 100 && ::kill(tor, 0) == 0 && tor_pid_of(u.tor_dir() / "torrc") == tor; ++i) ::usleep(20'000);

  auto second = batch.call("get_network_info");
  ASSERT_TRUE(second.contains("ok")) << second.dump() << vorl::test::read_all(u.home / "batch.err");
  EXPECT_EQ(second["ok"]["blocks"], first["ok"]["blocks"]);
  const pid_t again = tor_pid_of(u.tor_dir() / "torrc");
  EXPECT_GT(again, 0);
  EXPECT_NE(again, tor);
}

// The wallet's own tor bootstrapping on the network: the page's "tor-status" events (vorl-call
// prints them as diagnostic lines) come with growing progress and French phases, then
// connected at 100.
TEST_F(TorNet, BootstrapProgressEventsArriveInOrder) {
  User u;
  u.configure(own_tor_settings());
  auto info = u.call("get_network_info");
  ASSERT_TRUE(info.contains("ok")) << info.dump() << u.transcript;
  const std::string prefix = "📡 [EVENT] tor-status ";
  std::vector<json> events;
  std::istringstream lines(u.transcript);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(prefix, 0) == 0) events.push_back(json::parse(line.substr(prefix.size()), nullptr, false));
  ASSERT_GE(events.size(), 3u) << u.transcript;
  EXPECT_EQ(events.front()["state"], "connecting");
  EXPECT_EQ(events.front()["phase"], "Démarrage de Tor");
  EXPECT_EQ(events.back(),
            (json{{"state", "connected"}, {"progress", 100}, {"phase", "Connecté au réseau Tor"}, {"reason", ""}}));
  int last = -1;
  std::size_t phases = 0;
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i]["state"], "connecting") << events[i].dump();
    const int p = events[i]["progress"].get<int>();
    EXPECT_GE(p, last) << events[i].dump();
    EXPECT_LT(p, 100);
    if (p > last) ++phases;
    last = p;
    EXPECT_FALSE(events[i]["phase"].get<std::string>().empty());
  }
  EXPECT_GE(phases, 2u) << u.transcript;  // more than the start: tor's own steps were read
}

}  // namespace
