// vorl-devnet as a program, driven by the wallet's own tool through the SOCKS stand-in it starts:
// two generated wallets mine, see their coinbase mature, pay each other, and find the chain
// again after a restart; a coin sent twice is refused by the node.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/run_program.h"
#include "net/http_client.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kBuild = VORL_BUILD_DIR;

fs::path make_temp_dir(const char* name) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  return fs::path(::mkdtemp(tmpl.data()));
}

// The program running in the background, its first line read.
class Devnet {
 public:
  explicit Devnet(const fs::path& data) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      const std::string program = kBuild + "/vorl-devnet";
      ::execl(program.c_str(), program.c_str(), "--data", data.c_str(), "--block-seconds", "0", nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    FILE* out = ::fdopen(fds[0], "r");
    char buf[1024];
    if (std::fgets(buf, sizeof buf, out) != nullptr) line = json::parse(buf, nullptr, false);
    std::fclose(out);
  }
  ~Devnet() { (void)stop(); }
  Devnet(const Devnet&) = delete;
  Devnet& operator=(const Devnet&) = delete;

  // SIGTERM, then its exit status (-1 when it did not exit normally).
  int stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  [[nodiscard]] std::string socks() const { return line.value("socks", ""); }
  [[nodiscard]] std::string host() const { return line.value("node_host", ""); }

  // vorl-call COMMAND ARGS as the wallet living in `home`; the {"ok"}/{"error"} line.
  json call(const fs::path& home, const std::string& command, const json& args = json::object()) const {
    std::string esplora = line["esplora"][0].get<std::string>() + "," + line["esplora"][1].get<std::string>();
    auto run = vorl::test::run_program("env -u XDG_DATA_HOME HOME=" + vorl::test::shell_quote(home.string()) + " " +
                                       vorl::test::shell_quote(kBuild + "/vorl-call") + " --tor-socks " + socks() +
                                       " --node-host " + host() + " --esplora " + esplora + " " + command + " " +
                                       vorl::test::shell_quote(args.dump()) + " 2>&1");
    return json::parse(run.last_line(), nullptr, false);
  }

  // POST `path` on the node through the SOCKS stand-in: the status and the body.
  std::pair<long, std::string> post(const std::string& path, const json& body) const {
    auto client = vorl::net::HttpClient::create({.proxy = "socks5h://" + socks()});
    if (!client) return {0, client.error()};
    auto r = client->perform({"POST", "http://" + host() + ":8100" + path, body.dump()});
    if (!r) return {0, r.error()};
    return {r->status, r->body};
  }

  json line;

 private:
  pid_t pid_ = -1;
};

struct Wallet {
  fs::path home = make_temp_dir("vorl-devnet-home");
  json keys;
  ~Wallet() {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  std::string address() const { return keys["vorl_address"].get<std::string>(); }
};

void generate(const Devnet& net, Wallet& w) {
  auto made = net.call(w.home, "generate_pro_wallet", {{"phraseOption", nullptr}});
  ASSERT_TRUE(made.contains("ok")) << made.dump();
  w.keys = made["ok"];
}

double balance(const Devnet& net, const Wallet& w) {
  auto b = net.call(w.home, "get_vorl_balance", {{"keys", w.keys}});
  EXPECT_TRUE(b.contains("ok")) << b.dump();
  return b.value("ok", -1.0);
}

json send(const Devnet& net, const Wallet& from, const Wallet& to, double vorl) {
  return net.call(from.home, "send_vorlcoin",
                  {{"recipientKyberHex", to.address()},
                   {"amount", vorl},
                   {"senderDilithiumSecretHex", from.keys["dilithium_secret_hex"]},
                   {"senderDilithiumPublicHex", from.keys["dilithium_public_hex"]},
                   {"senderKyberSecretHex", from.keys["kyber_secret_hex"]},
                   {"senderKyberPublicHex", from.address()}});
}

void mine(const Devnet& net, unsigned blocks, const std::string& address = "") {
  auto [status, body] = net.post("/dev/mine", {{"blocks", blocks}, {"address", address}});
  ASSERT_EQ(status, 200) << body;
}

class DevnetProgram : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(data, ec);
  }
  fs::path data = make_temp_dir("vorl-devnet-data");
};

TEST_F(DevnetProgram, PrintsItsLineAndKeepsTheChainAcrossARestart) {
  Wallet b;
  {
    Devnet net(data);
    ASSERT_TRUE(net.line.is_object()) << net.line.dump();
    EXPECT_TRUE(net.socks().starts_with("127.0.0.1:"));
    EXPECT_TRUE(net.host().ends_with(".onion"));
    ASSERT_EQ(net.line["esplora"].size(), 2u);
    generate(net, b);

    mine(net, 1, b.address());
    EXPECT_EQ(balance(net, b), 0.0);  // immature: 0 blocks deep
    auto history = net.call(b.home, "get_history", {{"keys", b.keys}});
    EXPECT_EQ(history["ok"], json::array()) << history.dump();
    mine(net, 2);
    EXPECT_EQ(balance(net, b), 0.0);  // 2 blocks deep
    mine(net, 1);
    EXPECT_EQ(balance(net, b), 50.0);  // 3 blocks deep: mature
    history = net.call(b.home, "get_history", {{"keys", b.keys}});
    ASSERT_EQ(history["ok"].size(), 1u) << history.dump();
    EXPECT_EQ(history["ok"][0]["status"], "Récompense minage ⛏️ (Disponible)");
    auto supply = net.call(b.home, "get_total_supply");
    EXPECT_EQ(supply["ok"], 50'000'000'000ull) << supply.dump();
    EXPECT_EQ(net.stop(), 0);
  }
  Devnet again(data);
  ASSERT_TRUE(again.line.is_object());
  auto info = again.call(b.home, "get_network_info");
  EXPECT_EQ(info["ok"]["blocks"], 4) << info.dump();
  EXPECT_EQ(balance(again, b), 50.0);
}

TEST_F(DevnetProgram, TwoWalletsPayEachOtherAndASpentCoinIsRefused) {
  Devnet net(data);
  Wallet a, b;
  generate(net, a);
  generate(net, b);
  mine(net, 1, b.address());
  mine(net, 3);

  auto sent = send(net, b, a, 12.5);
  ASSERT_TRUE(sent.contains("ok")) << sent.dump();
  EXPECT_EQ(sent["ok"], "☢️ TX ZKP ENVOYÉE !\nInputs : 1\nOutputs : 2");
  mine(net, 1);
  EXPECT_EQ(balance(net, a), 12.5);
  EXPECT_DOUBLE_EQ(balance(net, b), 37.499999);  // the change, less the fee
  auto history = net.call(a.home, "get_history", {{"keys", a.keys}});
  ASSERT_EQ(history["ok"].size(), 1u) << history.dump();
  EXPECT_EQ(history["ok"][0]["amount"], 12.5);
  EXPECT_EQ(history["ok"][0]["status"], "Transfert (Disponible)");

  // The second transfer can only spend the change.
  sent = send(net, b, a, 7.0);
  ASSERT_TRUE(sent.contains("ok")) << sent.dump();
  mine(net, 1);
  EXPECT_EQ(balance(net, a), 19.5);
  EXPECT_DOUBLE_EQ(balance(net, b), 30.499998);

  // Without its spent list the wallet offers the spent coinbase again: the node refuses it.
  fs::remove(b.home / ".local/share/VorlcoinWallet/.vorlcoin_spends");
  auto resent = send(net, b, a, 1.0);
  ASSERT_TRUE(resent.contains("error")) << resent.dump();
  EXPECT_NE(resent["error"].get<std::string>().find("400 Transaction refusée"), std::string::npos) << resent.dump();
  mine(net, 1);
  EXPECT_EQ(balance(net, a), 19.5);
  EXPECT_EQ(net.stop(), 0);
}

}  // namespace
