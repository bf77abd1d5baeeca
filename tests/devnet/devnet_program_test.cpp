// vorl-devnet as a program, driven by the wallet's own tool through the SOCKS stand-in it starts:
// two generated wallets mine, see their coinbase mature, pay each other, and find the chain
// again after a restart; a coin sent twice is refused by the node.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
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

const std::string kBuild = VORL_BUILD_DIR;

fs::path make_temp_dir(const char* name) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  return fs::path(::mkdtemp(tmpl.data()));
}

// vorl-devnet running in the background with `args`, its standard output read line by line.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      const std::string program = kBuild + "/vorl-devnet";
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = ::fdopen(fds[0], "r");
  }
  ~Program() {
    (void)stop();
    if (out_ != nullptr) std::fclose(out_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The next line of its output ("" at its end).
  std::string read_line() {
    char buf[4096];
    if (out_ == nullptr || std::fgets(buf, sizeof buf, out_) == nullptr) return "";
    return buf;
  }

  // SIGTERM, then its exit status (-1 when it did not exit normally).
  int stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

// The development network on `data`, its JSON line read.
class Devnet {
 public:
  explicit Devnet(const fs::path& data) : program_({"--data", data.string(), "--block-seconds", "0"}) {
    line = json::parse(program_.read_line(), nullptr, false);
  }
  int stop() { return program_.stop(); }

  [[nodiscard]] std::string socks() const { return line.value("socks", ""); }
  [[nodiscard]] std::string host() const { return line.value("node_host", ""); }

  // vorl-call COMMAND ARGS as the wallet living in `home`; the {"ok"}/{"error"} line.
  json call(const fs::path& home, const std::string& command, const json& args = json::object()) const {
    std::string esplora = line["esplora"][0].get<std::string>() + "," + line["esplora"][1].get<std::string>();
    auto run = vorl::test::run_program("env -u XDG_DATA_HOME HOME=" + vorl::test::shell_quote(home.string()) + " " +
                                       vorl::test::shell_quote(kBuild + "/vorl-call") + " --tor-socks " + socks() +
                                       " --node-host " + host() + " --esplora " + esplora + " " + command + " " +
                                       vorl::test::shell_quote(args.dump()) + " 2>&1");
    // The answers of these two carry the key record to the page by design; everything else
    // a call prints is kept for the secrets test.
    const bool answer_holds_keys = command == "generate_pro_wallet" || command == "unlock_vault";
    transcript += answer_holds_keys ? run.out.substr(0, run.out.rfind('\n', run.out.size() - 2) + 1) : run.out;
    return json::parse(run.last_line(), nullptr, false);
  }

  // POST `path` on the node through the SOCKS stand-in: the status and the body.
  std::pair<long, std::string> post(const std::string& path, const json& body) const {
    auto client = vorl::net::HttpClient::create({.proxy = "socks5h://" + socks()});
    if (!client) return {0, client.error().text()};
    auto r = client->perform({"POST", "http://" + host() + ":8100" + path, body.dump()});
    if (!r) return {0, r.error().text()};
    return {r->status, r->body};
  }

  json line;
  // What every call printed (standard output and error), answers holding keys left out.
  mutable std::string transcript;

 private:
  Program program_;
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

// send_vorlcoin's arguments for `vorl` from `from` to the address `to`.
json send_args(const Wallet& from, const std::string& to, double vorl) {
  return {{"recipientKyberHex", to},
          {"amount", vorl},
          {"senderDilithiumSecretHex", from.keys["dilithium_secret_hex"]},
          {"senderDilithiumPublicHex", from.keys["dilithium_public_hex"]},
          {"senderKyberSecretHex", from.keys["kyber_secret_hex"]},
          {"senderKyberPublicHex", from.address()}};
}

json send(const Devnet& net, const Wallet& from, const Wallet& to, double vorl) {
  return net.call(from.home, "send_vorlcoin", send_args(from, to.address(), vorl));
}

// `vorl` of `w`'s locked to itself under `hash` until `timeout` blocks past the lock's block.
json lock_vorl(const Devnet& net, const Wallet& w, double vorl, const json& hash, std::uint64_t timeout) {
  json args = send_args(w, w.address(), vorl);
  args["htlcHashHex"] = hash;
  args["htlcTimeout"] = timeout;
  return net.call(w.home, "send_vorlcoin", args);
}

void mine(const Devnet& net, unsigned blocks, const std::string& address = "") {
  auto [status, body] = net.post("/dev/mine", {{"blocks", blocks}, {"address", address}});
  ASSERT_EQ(status, 200) << body;
}

void mine_btc(const Devnet& net, unsigned blocks) {
  auto [status, body] = net.post("/dev/btc/mine", {{"blocks", blocks}});
  ASSERT_EQ(status, 200) << body;
}

// get_swap_status of the one swap in `swaps` (get_active_swaps' answer) as `w` sees it.
json swap_status(const Devnet& net, const Wallet& w, const json& swaps) {
  auto st = net.call(w.home, "get_swap_status",
                     {{"swaps", swaps},
                      {"btcPubkeyHex", w.keys["btc_pubkey_hex"]},
                      {"vorlAddress", w.address()},
                      {"kyberSecretHex", w.keys["kyber_secret_hex"]}});
  EXPECT_TRUE(st.contains("ok") && st["ok"].size() == 1) << st.dump();
  return st.contains("ok") && st["ok"].size() == 1 ? st["ok"][0] : json::object();
}

std::int64_t btc_sats(const Devnet& net, const Wallet& w) {
  auto b = net.call(w.home, "get_btc_balance", {{"masterSeedHex", w.keys["master_seed_hex"]}});
  EXPECT_TRUE(b.contains("ok")) << b.dump();
  return std::llround(b.value("ok", -1.0) * 1e8);
}

// Wallets for a trade on a new network: the seller's coins at block 1, then (with `other`)
// another wallet's at block 2, three blocks more, and 1,000,000 sats for the buyer.
void set_up_trade(const Devnet& net, Wallet& buyer, Wallet& seller, Wallet* other = nullptr) {
  ASSERT_NO_FATAL_FAILURE(generate(net, buyer));
  ASSERT_NO_FATAL_FAILURE(generate(net, seller));
  if (other) {
    ASSERT_NO_FATAL_FAILURE(generate(net, *other));
  }
  ASSERT_NO_FATAL_FAILURE(mine(net, 1, seller.address()));
  if (other) {
    ASSERT_NO_FATAL_FAILURE(mine(net, 1, other->address()));
  }
  ASSERT_NO_FATAL_FAILURE(mine(net, 3));
  ASSERT_EQ(net.post("/dev/btc/fund", {{"address", buyer.keys["btc_address"]}, {"sats", 1'000'000}}).first, 200);
}

// The seller's order for 2 VORL at 0.0001 BTC, then the buyer's that meets it: the answer of
// get_active_swaps as the buyer then reads it.
json match_orders(const Devnet& net, const Wallet& buyer, const Wallet& seller) {
  for (const auto& [w, type] : {std::pair{&seller, "sell"}, std::pair{&buyer, "buy"}}) {
    auto placed = net.call(w->home, "submit_order",
                           {{"orderType", type},
                            {"amount", 2.0},
                            {"price", 0.0001},
                            {"btcAddress", w->keys["btc_address"]},
                            {"btcPubkey", w->keys["btc_pubkey_hex"]},
                            {"vorlAddress", w->address()}});
    EXPECT_TRUE(placed.contains("ok")) << placed.dump();
  }
  return net.call(buyer.home, "get_active_swaps",
                  {{"btcAddress", buyer.keys["btc_address"]}, {"vorlAddress", buyer.address()}});
}

// The swap `s`'s Bitcoin contract (refund after 144 blocks), as `w` computes it.
json create_htlc(const Devnet& net, const Wallet& w, const json& s) {
  return net.call(w.home, "create_btc_htlc",
                  {{"buyerPubkeyHex", s["buyer_btc_pubkey"]},
                   {"sellerPubkeyHex", s["seller_btc_pubkey"]},
                   {"secretHex", s["htlc_secret"]},
                   {"locktime", 144}});
}

json fund_htlc(const Devnet& net, const Wallet& buyer, const json& htlc_address, double btc) {
  return net.call(
      buyer.home, "send_btc_to_htlc",
      {{"masterSeedHex", buyer.keys["master_seed_hex"]}, {"htlcAddress", htlc_address}, {"amountBtc", btc}});
}

// claim_btc_swap's or refund_btc_swap's arguments: `w` spends the contract of swap `s`.
json btc_spend_args(const Wallet& w, const json& htlc_address, const json& s) {
  return {{"masterSeedHex", w.keys["master_seed_hex"]},
          {"htlcAddress", htlc_address},
          {"secretHex", s["htlc_secret"]},
          {"buyerPubkeyHex", s["buyer_btc_pubkey"]},
          {"sellerPubkeyHex", s["seller_btc_pubkey"]}};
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
    {
      Program second({"--data", data.string(), "--block-seconds", "0"});  // the folder is taken
      EXPECT_EQ(second.read_line(), "");
      EXPECT_EQ(second.stop(), 1);
    }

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
    // The Bitcoin side, funded through the node's control like a user would.
    auto [status, funded] = net.post("/dev/btc/fund", {{"address", b.keys["btc_address"]}, {"sats", 150000}});
    ASSERT_EQ(status, 200) << funded;
    auto btc = net.call(b.home, "get_btc_balance", {{"masterSeedHex", b.keys["master_seed_hex"]}});
    EXPECT_EQ(btc["ok"], 0.0015) << btc.dump();
    auto supply = net.call(b.home, "get_total_supply");
    EXPECT_EQ(supply["ok"], 50'000'000'000ull) << supply.dump();
    EXPECT_EQ(net.stop(), 0);
  }
  Devnet again(data);
  ASSERT_TRUE(again.line.is_object());
  auto info = again.call(b.home, "get_network_info");
  EXPECT_EQ(info["ok"]["blocks"], 4) << info.dump();
  EXPECT_EQ(balance(again, b), 50.0);
  // The Bitcoin chain too: the coins are still there, and the faucet pays on from what it has left.
  EXPECT_EQ(btc_sats(again, b), 150000);
  ASSERT_EQ(again.post("/dev/btc/fund", {{"address", b.keys["btc_address"]}, {"sats", 50000}}).first, 200);
  EXPECT_EQ(btc_sats(again, b), 200000);
  EXPECT_EQ(again.stop(), 0);
  Devnet third(data);
  EXPECT_EQ(btc_sats(third, b), 200000);
}

// The phrase is the user's only backup: restored in another home, through a vault as the page
// does it, it finds the coins and Bitcoin of the wallet it was written down from, and spends them.
TEST_F(DevnetProgram, ThePhraseAloneRestoresTheWalletsCoinsInAnotherHome) {
  Devnet net(data);
  Wallet made, restored, other;
  generate(net, made);
  generate(net, other);
  mine(net, 1, made.address());
  mine(net, 3);
  auto [status, funded] = net.post("/dev/btc/fund", {{"address", made.keys["btc_address"]}, {"sats", 150000}});
  ASSERT_EQ(status, 200) << funded;
  ASSERT_EQ(balance(net, made), 50.0);

  auto again = net.call(restored.home, "generate_pro_wallet", {{"phraseOption", made.keys["mnemonic"]}});
  ASSERT_TRUE(again.contains("ok")) << again.dump();
  auto written = net.call(restored.home, "encrypt_vault", {{"password", "pw"}, {"keysJsonString", again["ok"].dump()}});
  ASSERT_TRUE(written.contains("ok")) << written.dump();
  auto opened = net.call(restored.home, "unlock_vault", {{"password", "pw"}});
  ASSERT_TRUE(opened.contains("ok")) << opened.dump();
  restored.keys = opened["ok"];
  EXPECT_EQ(restored.keys, made.keys);
  EXPECT_EQ(net.call(restored.home, "phrase_restores_keys", {{"keys", restored.keys}})["ok"], true);

  EXPECT_EQ(balance(net, restored), 50.0);
  auto history = net.call(restored.home, "get_history", {{"keys", restored.keys}});
  ASSERT_EQ(history["ok"].size(), 1u) << history.dump();
  EXPECT_EQ(btc_sats(net, restored), 150000);
  auto sent = send(net, restored, other, 10.0);
  ASSERT_TRUE(sent.contains("ok")) << sent.dump();
  mine(net, 1);
  EXPECT_EQ(balance(net, other), 10.0);
  EXPECT_EQ(net.stop(), 0);
}

TEST_F(DevnetProgram, TwoWalletsPayEachOtherAndSpentCoinsStaySpentWithoutTheSpentFile) {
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

  // Without its spent list (a lost "/send_tx" answer, another device with the same keys) the
  // wallet still knows its spent coins by their key images on the chain: it offers only the
  // last change, which the node accepts.
  fs::remove(b.home / ".local/share/VorlcoinWallet/.vorlcoin_spends");
  EXPECT_DOUBLE_EQ(balance(net, b), 30.499998);
  auto resent = send(net, b, a, 1.0);
  ASSERT_TRUE(resent.contains("ok")) << resent.dump();
  EXPECT_EQ(resent["ok"], "☢️ TX ZKP ENVOYÉE !\nInputs : 1\nOutputs : 2");
  mine(net, 1);
  EXPECT_EQ(balance(net, a), 20.5);
  EXPECT_DOUBLE_EQ(balance(net, b), 29.499997);
  EXPECT_EQ(net.stop(), 0);
}

TEST_F(DevnetProgram, AnAtomicSwapSettlesOnBothChainsAndARefundWaitsForItsTimeout) {
  Devnet net(data);
  Wallet a, b, c;  // a buys 2 VORL with BTC, b sells them; c locks coins and takes them back
  ASSERT_NO_FATAL_FAILURE(set_up_trade(net, a, b, &c));

  auto swaps = match_orders(net, a, b);
  ASSERT_EQ(swaps["ok"].size(), 1u) << swaps.dump();
  const json s = swaps["ok"][0];
  EXPECT_EQ(s["seller_vorl_address"], b.address());
  EXPECT_EQ(s["btc_amount_sats"], 20000);
  EXPECT_EQ(net.call(a.home, "get_network_info")["ok"]["last_price_sats"], 10000);
  EXPECT_EQ(net.call(a.home, "get_dark_pool")["ok"], json::array());
  // Each step's state in turn, as both wallets read it from the two chains.
  const auto states = [&](const char* buyer_action, const char* seller_action) {
    const json sa = swap_status(net, a, swaps["ok"]), sb = swap_status(net, b, swaps["ok"]);
    EXPECT_EQ(sa["role"], "buyer");
    EXPECT_EQ(sa["next_action"], buyer_action) << sa.dump();
    EXPECT_EQ(sb["role"], "seller");
    EXPECT_EQ(sb["next_action"], seller_action) << sb.dump();
    return std::pair{sa, sb};
  };
  json sa, sb;
  std::tie(sa, sb) = states("lock_btc", "wait");
  EXPECT_EQ(sa["next"], "Verrouillez vos BTC (étape 1).");
  EXPECT_EQ(sb["next"], "En attente du verrouillage des BTC par l'acheteur.");
  EXPECT_EQ(sa["btc"]["funded_sats"], 0);
  EXPECT_EQ(sa["vorl"]["locked"], false);

  // The buyer funds the Bitcoin contract; the seller locks the VORL.
  auto htlc = create_htlc(net, a, s);
  ASSERT_TRUE(htlc.contains("ok")) << htlc.dump();
  auto funded = fund_htlc(net, a, htlc["ok"], 0.0002);
  ASSERT_TRUE(funded.contains("ok")) << funded.dump();
  ASSERT_EQ(net.post("/dev/btc/mine", {{"blocks", 1}}).first, 200);
  std::tie(sa, sb) = states("wait", "lock_vorl");
  EXPECT_EQ(sa["btc"]["address"], htlc["ok"]);
  EXPECT_EQ(sa["btc"]["funded_sats"], 20000);
  EXPECT_EQ(sa["btc"]["confirmations"], 1);
  EXPECT_EQ(sa["btc"]["refund_in_blocks"], 143);
  EXPECT_EQ(sa["next"],
            "En attente du verrouillage des VORL par le vendeur. S'il ne les verrouille pas, remboursement "
            "BTC possible dans 143 blocs (environ 23 h 50 min).");
  EXPECT_EQ(
      sb["next"],
      "Verrouillez vos VORL (étape 2). L'acheteur pourra reprendre ses BTC dans 143 blocs (environ 23 h 50 min).");
  auto locked = lock_vorl(net, b, 2.0, s["htlc_hash"], 144);
  ASSERT_EQ(locked["ok"], "🔒 CONTRAT HTLC DÉPLOYÉ ! Les fonds sont verrouillés sur le réseau Vorlcoin.")
      << locked.dump();
  mine(net, 1);
  std::tie(sa, sb) = states("claim_vorl", "claim_btc");
  EXPECT_EQ(sb["vorl"]["locked"], true);
  EXPECT_EQ(sb["vorl"]["lock_height"], 6);
  EXPECT_EQ(sb["vorl"]["refund_in_blocks"], 144);  // the node's rule: from the lock's block
  EXPECT_EQ(sa["next"], "Les VORL du vendeur sont verrouillés : réclamez-les (étape 4).");

  // The seller takes the BTC with the secret; the buyer the VORL with the same secret.
  auto btc_claim = net.call(b.home, "claim_btc_swap", btc_spend_args(b, htlc["ok"], s));
  ASSERT_TRUE(btc_claim.contains("ok")) << btc_claim.dump();
  std::tie(sa, sb) = states("claim_vorl", "done");
  EXPECT_EQ(sb["btc"]["claimed"], true);
  EXPECT_EQ(sb["next"], "Swap terminé : vos BTC sont réclamés.");
  const json claim_args = {
      {"secret", s["htlc_secret"]}, {"hash", s["htlc_hash"]}, {"vorlAddress", a.address()}, {"amount", 2.0}};
  auto vorl_claim = net.call(a.home, "claim_vorlcoin_swap", claim_args);
  ASSERT_EQ(vorl_claim["ok"],
            "🎉 ATOMIC SWAP RÉUSSI ! Le secret a débloqué les fonds (Frais réseau payés : 1000 Flames).")
      << vorl_claim.dump();
  auto again = net.call(a.home, "claim_vorlcoin_swap", claim_args);
  ASSERT_TRUE(again.contains("error")) << again.dump();
  EXPECT_NE(again["error"].get<std::string>().find("déjà"), std::string::npos) << again.dump();
  mine(net, 1);
  ASSERT_EQ(net.post("/dev/btc/mine", {{"blocks", 1}}).first, 200);
  std::tie(sa, sb) = states("done", "done");
  EXPECT_EQ(sa["vorl"]["claimed"], true);
  EXPECT_EQ(sa["next"], "Swap terminé : vos VORL sont réclamés.");
  EXPECT_DOUBLE_EQ(balance(net, a), 1.999999);
  EXPECT_DOUBLE_EQ(balance(net, b), 47.999999);
  auto btc_b = net.call(b.home, "get_btc_balance", {{"masterSeedHex", b.keys["master_seed_hex"]}});
  // 20000 sats less the claim's fee at 2 sat/vB (one input: a few hundred sats).
  const std::int64_t b_sats = std::llround(btc_b.value("ok", 0.0) * 1e8);
  EXPECT_GT(b_sats, 20000 - 400) << btc_b.dump();
  EXPECT_LT(b_sats, 20000 - 200) << btc_b.dump();
  EXPECT_NE(btc_claim["ok"].get<std::string>().find("\nVous avez reçu " + std::to_string(b_sats) + " sats !"),
            std::string::npos)
      << btc_claim.dump();

  // The seller's wallet, which sealed the lock's output to itself, pays on as usual: its lock
  // output is not one of its coins (the node would refuse it in a transfer).
  auto after_lock = send(net, b, a, 5.0);
  ASSERT_EQ(after_lock["ok"], "☢️ TX ZKP ENVOYÉE !\nInputs : 1\nOutputs : 2") << after_lock.dump();
  mine(net, 1);
  EXPECT_DOUBLE_EQ(balance(net, a), 6.999999);
  EXPECT_DOUBLE_EQ(balance(net, b), 42.999998);

  // A lock taken back: refused until the chain is 144 blocks past the lock's block.
  const std::string hash(64, 'c');
  auto c_lock = lock_vorl(net, c, 1.0, hash, 144);
  ASSERT_TRUE(c_lock.contains("ok")) << c_lock.dump();
  mine(net, 1);
  const json refund_args = {{"hash", hash}, {"vorlAddress", c.address()}, {"amount", 1.0}};
  auto early = net.call(c.home, "refund_vorlcoin_swap", refund_args);
  ASSERT_TRUE(early.contains("error")) << early.dump();
  EXPECT_NE(early["error"].get<std::string>().find("remboursement trop tôt"), std::string::npos) << early.dump();
  mine(net, 143);
  EXPECT_TRUE(net.call(c.home, "refund_vorlcoin_swap", refund_args).contains("error"));
  mine(net, 1);
  auto refunded = net.call(c.home, "refund_vorlcoin_swap", refund_args);
  ASSERT_EQ(refunded["ok"], "🔙 DEMANDE DE REMBOURSEMENT ENVOYÉE ! (Frais réseau payés : 1000 Flames).")
      << refunded.dump();
  mine(net, 1);
  EXPECT_DOUBLE_EQ(balance(net, c), 49.999998);
}

// Strangers meddle with a swap on both chains: one pays dust to the Bitcoin contract (its
// address is computed from public data) before and after the buyer, another locks a little VORL
// under the swap's public hash before the seller, with a timeout that never ends. The seller
// locks only on the buyer's confirmed coins, its status and refund follow its own lock, and its
// claim takes every output of the contract at once.
TEST_F(DevnetProgram, DustAndADecoyLockNeitherHoldTheSellerNorTakeTheBuyersCoins) {
  Devnet net(data);
  Wallet a, b, d;  // a buys, b sells, d meddles
  ASSERT_NO_FATAL_FAILURE(set_up_trade(net, a, b, &d));
  auto swaps = match_orders(net, a, b);
  ASSERT_EQ(swaps["ok"].size(), 1u) << swaps.dump();
  const json s = swaps["ok"][0];
  auto htlc = create_htlc(net, a, s);
  ASSERT_TRUE(htlc.contains("ok")) << htlc.dump();

  // Dust first: not the trade's amount, the seller waits.
  ASSERT_EQ(net.post("/dev/btc/fund", {{"address", htlc["ok"]}, {"sats", 400}}).first, 200);
  json sb = swap_status(net, b, swaps["ok"]);
  EXPECT_EQ(sb["next_action"], "wait") << sb.dump();
  auto funded = fund_htlc(net, a, htlc["ok"], 0.0002);
  ASSERT_TRUE(funded.contains("ok")) << funded.dump();
  EXPECT_EQ(swap_status(net, b, swaps["ok"])["next_action"], "wait");  // not confirmed yet
  mine_btc(net, 1);
  sb = swap_status(net, b, swaps["ok"]);
  EXPECT_EQ(sb["next_action"], "lock_vorl") << sb.dump();
  EXPECT_EQ(sb["btc"]["confirmed_unspent_sats"], 20400);

  // The decoy: d locks a little under the same hash before b, never to be refunded.
  auto decoy = lock_vorl(net, d, 0.001, s["htlc_hash"], 4'000'000'000ull);
  ASSERT_TRUE(decoy.contains("ok")) << decoy.dump();
  mine(net, 1);
  sb = swap_status(net, b, swaps["ok"]);
  EXPECT_EQ(sb["vorl"]["locked"], false) << sb.dump();  // d's lock is not b's
  EXPECT_EQ(sb["next_action"], "lock_vorl");
  auto locked = lock_vorl(net, b, 2.0, s["htlc_hash"], 144);
  ASSERT_TRUE(locked.contains("ok")) << locked.dump();
  mine(net, 1);
  sb = swap_status(net, b, swaps["ok"]);
  EXPECT_EQ(sb["vorl"]["lock_height"], 7) << sb.dump();
  EXPECT_EQ(sb["vorl"]["refund_in_blocks"], 144);
  EXPECT_EQ(sb["next_action"], "claim_btc");

  // More dust after the buyer: the seller's claim takes all three outputs in one transaction.
  ASSERT_EQ(net.post("/dev/btc/fund", {{"address", htlc["ok"]}, {"sats", 500}}).first, 200);
  auto btc_claim = net.call(b.home, "claim_btc_swap", btc_spend_args(b, htlc["ok"], s));
  ASSERT_TRUE(btc_claim.contains("ok")) << btc_claim.dump();
  mine_btc(net, 1);
  sb = swap_status(net, b, swaps["ok"]);
  EXPECT_EQ(sb["btc"]["unspent_sats"], 0) << sb.dump();
  EXPECT_EQ(sb["next_action"], "done");
  const std::int64_t got = btc_sats(net, b);
  EXPECT_GT(got, 20900 - 700);  // three inputs at 2 sat/vB
  EXPECT_LT(got, 20900 - 400);

  // The buyer never claims: once the seller's own lock is over, its refund takes that lock,
  // whatever the decoy before it.
  mine(net, 144);
  auto refunded = net.call(b.home, "refund_vorlcoin_swap",
                           {{"hash", s["htlc_hash"]},
                            {"vorlAddress", b.address()},
                            {"amount", 2.0},
                            {"kyberSecretHex", b.keys["kyber_secret_hex"]}});
  ASSERT_EQ(refunded["ok"], "🔙 DEMANDE DE REMBOURSEMENT ENVOYÉE ! (Frais réseau payés : 1000 Flames).")
      << refunded.dump();
  mine(net, 1);
  sb = swap_status(net, b, swaps["ok"]);
  EXPECT_EQ(sb["vorl"]["refunded"], true) << sb.dump();
}

// A swap whose seller never locks: the buyer sees the wait before a refund shrink with every
// Bitcoin block, an early refund is refused with the blocks left and nothing sent, and once the
// contract is 144 blocks deep the refund brings the coins back, less its own fee.
TEST_F(DevnetProgram, AStalledSwapIsRefundedToTheBuyerOnceTheWaitIsOver) {
  Devnet net(data);
  Wallet a, b;  // a buys with BTC; b sells and never locks
  ASSERT_NO_FATAL_FAILURE(set_up_trade(net, a, b));
  auto swaps = match_orders(net, a, b);
  ASSERT_EQ(swaps["ok"].size(), 1u) << swaps.dump();
  const json s = swaps["ok"][0];
  auto htlc = create_htlc(net, a, s);
  ASSERT_TRUE(htlc.contains("ok")) << htlc.dump();
  auto funded = fund_htlc(net, a, htlc["ok"], 0.0002);
  ASSERT_TRUE(funded.contains("ok")) << funded.dump();

  // Unconfirmed, then deeper with each block: the wait shrinks.
  for (const auto& [blocks, wait] : std::vector<std::pair<unsigned, int>>{{0, 144}, {1, 143}, {100, 43}}) {
    if (blocks > 0) mine_btc(net, blocks);
    const json st = swap_status(net, a, swaps["ok"]);
    EXPECT_EQ(st["btc"]["unspent_sats"], 20000) << st.dump();
    EXPECT_EQ(st["btc"]["refund_in_blocks"], wait) << st.dump();
    EXPECT_EQ(st["next_action"], "wait") << st.dump();
    // Unconfirmed coins may never arrive: the seller waits for one confirmation before locking.
    EXPECT_EQ(swap_status(net, b, swaps["ok"])["next_action"], blocks == 0 ? "wait" : "lock_vorl");
  }
  EXPECT_NE(swap_status(net, a, swaps["ok"])["next"].get<std::string>().find("43 blocs (environ 7 h 10 min)"),
            std::string::npos);
  const json refund_args = btc_spend_args(a, htlc["ok"], s);
  auto early = net.call(a.home, "refund_btc_swap", refund_args);
  EXPECT_EQ(early["error"], "Remboursement possible dans 43 blocs (environ 7 h 10 min).") << early.dump();
  // The seller's wallet cannot take the buyer's refund.
  auto not_buyer = net.call(b.home, "refund_btc_swap", btc_spend_args(b, htlc["ok"], s));
  EXPECT_EQ(not_buyer["error"], "Ce portefeuille n'est pas l'acheteur de ce swap.") << not_buyer.dump();

  mine_btc(net, 43);
  json st = swap_status(net, a, swaps["ok"]);
  EXPECT_EQ(st["btc"]["refund_in_blocks"], 0) << st.dump();
  EXPECT_EQ(st["next_action"], "refund_btc");
  EXPECT_EQ(st["next"], "Le délai est passé : remboursez vos BTC.");
  EXPECT_EQ(swap_status(net, b, swaps["ok"])["next_action"], "none");  // too late to lock VORL now
  const std::int64_t before = btc_sats(net, a);
  auto refunded = net.call(a.home, "refund_btc_swap", refund_args);
  ASSERT_TRUE(refunded.contains("ok")) << refunded.dump();
  const std::string text = refunded["ok"];
  EXPECT_TRUE(text.starts_with("BTC remboursés. Tx diffusée : ")) << text;
  const auto got_at = text.find("\nVous avez récupéré ");
  ASSERT_NE(got_at, std::string::npos) << text;
  const std::int64_t got = std::stoll(text.substr(got_at + std::string("\nVous avez récupéré ").size()));
  EXPECT_TRUE(text.ends_with(" sats.")) << text;
  // One input, one output at 2 sat/vB: a few hundred sats.
  EXPECT_GT(got, 20000 - 400);
  EXPECT_LT(got, 20000 - 200);
  mine_btc(net, 1);
  EXPECT_EQ(btc_sats(net, a), before + got);
  st = swap_status(net, a, swaps["ok"]);
  EXPECT_EQ(st["btc"]["refunded"], true) << st.dump();
  EXPECT_EQ(st["btc"]["unspent_sats"], 0);
  EXPECT_EQ(st["next_action"], "done");
  EXPECT_EQ(st["next"], "BTC remboursés : ce swap est clos.");
  EXPECT_EQ(swap_status(net, b, swaps["ok"])["next"], "L'acheteur a repris ses BTC : ce swap est clos.");
  // Nothing is left to refund.
  EXPECT_EQ(net.call(a.home, "refund_btc_swap", refund_args)["error"], "Aucun BTC à rembourser sur ce contrat.");
}

TEST_F(DevnetProgram, ATicketWinsTheDrawAndTheJackpotShowsInHistory) {
  Devnet net(data);
  Wallet w;
  generate(net, w);
  mine(net, 2, w.address());
  mine(net, 3);
  auto bought = net.call(w.home, "buy_lottery_ticket",
                         {{"senderDilithiumSecretHex", w.keys["dilithium_secret_hex"]},
                          {"senderDilithiumPublicHex", w.keys["dilithium_public_hex"]},
                          {"senderKyberSecretHex", w.keys["kyber_secret_hex"]},
                          {"senderKyberPublicHex", w.address()}});
  ASSERT_EQ(bought["ok"], "🎟️ TICKET VALIDÉ ! Le tirage aura lieu au bloc 10.") << bought.dump();
  mine(net, 1);
  EXPECT_EQ(net.call(w.home, "get_current_jackpot")["ok"], 10'000'000'000ull);
  mine(net, 4);  // block 10: the only ticket wins
  EXPECT_EQ(net.call(w.home, "get_current_jackpot")["ok"], 0);
  // Both rewards but the one spent on the ticket still count: each reward has its own capsule.
  EXPECT_DOUBLE_EQ(balance(net, w), 100.0 - 0.000001);
  auto history = net.call(w.home, "get_history", {{"keys", w.keys}});
  ASSERT_GE(history["ok"].size(), 1u) << history.dump();
  EXPECT_EQ(history["ok"][0]["status"], "Jackpot gagné ! 🎰 (Disponible)");
  EXPECT_EQ(history["ok"][0]["amount"], 10.0);
}

TEST_F(DevnetProgram, TheMinerScriptsCommandLineMinesForTheUser) {
  Devnet net(data);
  ASSERT_TRUE(net.line.is_object());
  Wallet w;
  generate(net, w);
  {
    // As the exported script runs it, plus where this test's network keeps its data.
    Program miner(
        {"8001", w.address(), net.host() + ":8000", "--live", "--data", data.string(), "--block-seconds", "600"});
    EXPECT_NE(miner.read_line().find("Mineur de développement"), std::string::npos);
    EXPECT_NE(miner.read_line().find("Bloc miné : {\"height\":1}"), std::string::npos);
    EXPECT_EQ(miner.stop(), 0);
  }
  mine(net, 3);
  EXPECT_EQ(balance(net, w), 50.0);

  // Without a running network it says so.
  const fs::path elsewhere = make_temp_dir("vorl-devnet-none");
  Program lost({"8001", w.address(), net.host() + ":8000", "--live", "--data", elsewhere.string()});
  EXPECT_EQ(lost.read_line(), "");
  EXPECT_EQ(lost.stop(), 1);
  fs::remove_all(elsewhere);
}

// Whatever a user does, no password, phrase, seed or secret key of theirs is printed or stored
// in the clear: every line the wallet printed on the way and every file of both wallets and of
// the network are searched.
TEST_F(DevnetProgram, NoSecretInAnyOutputOrFile) {
  Devnet net(data);
  Wallet a, b;
  generate(net, a);
  generate(net, b);
  const std::string password = "mot de passe tr\xc3\xa8s secret 4242";
  ASSERT_TRUE(
      net.call(b.home, "encrypt_vault", {{"password", password}, {"keysJsonString", b.keys.dump()}}).contains("ok"));
  ASSERT_TRUE(net.call(b.home, "unlock_vault", {{"password", password}}).contains("ok"));
  ASSERT_TRUE(net.call(b.home, "unlock_vault", {{"password", "faux"}}).contains("error"));
  mine(net, 1, b.address());
  mine(net, 3);
  ASSERT_TRUE(send(net, b, a, 5.0).contains("ok"));
  mine(net, 1);
  EXPECT_EQ(balance(net, a), 5.0);
  EXPECT_TRUE(net.call(b.home, "get_history", {{"keys", b.keys}}).contains("ok"));
  EXPECT_TRUE(net.call(b.home, "buy_lottery_ticket",
                       {{"senderDilithiumSecretHex", b.keys["dilithium_secret_hex"]},
                        {"senderDilithiumPublicHex", b.keys["dilithium_public_hex"]},
                        {"senderKyberSecretHex", b.keys["kyber_secret_hex"]},
                        {"senderKyberPublicHex", b.address()}})
                  .contains("ok"));
  EXPECT_TRUE(net.call(b.home, "submit_order",
                       {{"orderType", "sell"},
                        {"amount", 2.0},
                        {"price", 0.0001},
                        {"btcAddress", b.keys["btc_address"]},
                        {"btcPubkey", b.keys["btc_pubkey_hex"]},
                        {"vorlAddress", b.address()}})
                  .contains("ok"));
  ASSERT_EQ(net.post("/dev/btc/fund", {{"address", b.keys["btc_address"]}, {"sats", 50000}}).first, 200);
  EXPECT_TRUE(net.call(b.home, "get_btc_balance", {{"masterSeedHex", b.keys["master_seed_hex"]}}).contains("ok"));
  const json sent_btc = net.call(b.home, "send_btc_direct",
                                 {{"masterSeedHex", b.keys["master_seed_hex"]},
                                  {"recipientAddress", a.keys["btc_address"]},
                                  {"amountBtc", 0.0001}});
  EXPECT_TRUE(sent_btc.contains("ok")) << sent_btc.dump();
  EXPECT_EQ(net.stop(), 0);

  std::vector<std::pair<std::string, std::string>> texts{{"vorl-call output", net.transcript}};
  for (const fs::path& root : {a.home, b.home, data})
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file()) texts.emplace_back(entry.path().string(), vorl::test::read_all(entry.path()));
  ASSERT_GE(texts.size(), 4u);
  for (const Wallet* w : {&a, &b}) {
    std::vector<std::string> secrets{w->keys["mnemonic"], w->keys["master_seed_hex"], w->keys["kyber_secret_hex"],
                                     w->keys["dilithium_secret_hex"]};
    // A part is as telling as the whole: the first words, and 16 secret bytes of each key (the
    // Dilithium key opens with its public seed, so its slice is taken from its first vector).
    const std::string phrase = w->keys["mnemonic"];
    secrets.push_back(phrase.substr(0, phrase.find(' ', phrase.find(' ', phrase.find(' ') + 1) + 1)));
    secrets.push_back(w->keys["master_seed_hex"].get<std::string>().substr(0, 32));
    secrets.push_back(w->keys["kyber_secret_hex"].get<std::string>().substr(0, 32));
    secrets.push_back(w->keys["dilithium_secret_hex"].get<std::string>().substr(256, 32));
    if (w == &b) secrets.push_back(password);
    for (const auto& [where, text] : texts)
      for (const auto& secret : secrets)
        EXPECT_EQ(text.find(secret), std::string::npos) << "a secret (" << secret.size() << " characters) in " << where;
  }
}

// A wallet built for the development network names the SOCKS port at build time.
TEST_F(DevnetProgram, ListensForSocksOnThePortAskedFor) {
  std::string port;
  {
    Devnet first(data);
    ASSERT_TRUE(first.line.is_object());
    port = first.socks().substr(first.socks().rfind(':') + 1);
    const fs::path other = make_temp_dir("vorl-devnet-other");
    Program taken({"--data", other.string(), "--block-seconds", "0", "--socks-port", port});
    EXPECT_EQ(taken.read_line(), "");  // no line: it could not have the port
    EXPECT_EQ(taken.stop(), 1);
    fs::remove_all(other);
    EXPECT_EQ(first.stop(), 0);
  }
  Program again({"--data", data.string(), "--block-seconds", "0", "--socks-port", port});
  auto line = json::parse(again.read_line(), nullptr, false);
  ASSERT_TRUE(line.is_object());
  EXPECT_EQ(line["socks"], "127.0.0.1:" + port);
  EXPECT_EQ(again.stop(), 0);
  for (const char* bad : {"0", "65536", "x"})
    EXPECT_EQ(vorl::test::run_program(vorl::test::shell_quote(kBuild + "/vorl-devnet") + " --socks-port " + bad +
                                      " 2>/dev/null")
                  .status,
              2)
        << bad;
}

TEST(DevnetHelp, SaysHowToMineFundAndStop) {
  auto run = vorl::test::run_program(vorl::test::shell_quote(kBuild + "/vorl-devnet") + " --help");
  EXPECT_EQ(run.status, 0);
  for (const char* part :
       {"/dev/mine", "/dev/btc/fund", "/dev/btc/mine", "SIGTERM", "--tor-socks", "PORT VORL_ADDRESS HOST:PORT",
        "--socks-port", "once the height reaches the lock's own block + its timeout_block", "DIR/bitcoin.jsonl",
        "who owns a coin", "what amount a sealed output holds"})
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
  EXPECT_EQ(vorl::test::run_program(vorl::test::shell_quote(kBuild + "/vorl-devnet") + " --bogus 2>/dev/null").status,
            2);
}

}  // namespace
