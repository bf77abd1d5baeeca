// Balance and history over a ledger served by the fake node behind the fake Tor network.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "fakes/node_over_tor.h"
#include "ledger/balance.h"
#include "ledger/history.h"
#include "sealing.h"
#include "support/error_text.h"
#include "support/temp_home.h"

namespace {

using namespace vorl;
using fake::HttpReply;

// Serves one fixed ledger from the fake node: /all_transactions holds a mix of coins the wallet
// counts, lists or skips, /info gives the chain height, and a file in the temporary home names the
// spent capsule. Each test changes a reply, the key or that file and runs the queries again, so
// the expected sums depend on every amount below.
class BalanceHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    // History dates are formatted in local time, so the zone is fixed before a test compares them.
    setenv("TZ", "UTC", 1);
    tzset();
    auto kp = mlkem768::keygen();
    keys.vorl_address = crypto::hex_encode(kp.public_key);
    keys.kyber_secret_hex = crypto::hex_encode(std::span(kp.secret_key.data(), kp.secret_key.size()));
    // Outputs sealed to this second key cannot be opened with ours, so the 5000 below must appear
    // in neither the balance nor the history.
    const auto other = mlkem768::keygen();
    const std::string& a = keys.vorl_address;

    spent_capsule_ = "";
    Json list = Json::array();
    list.push_back(test::entry_json(
        0, 0, test::tx_of({test::plain_output("COINBASE_" + a, "1000")}, ledger::tx_type::Coinbase{})));
    list.push_back(test::entry_json(
        100, 1700000000, test::tx_of({test::plain_output("COINBASE_" + a, "2000")}, ledger::tx_type::Coinbase{})));
    list.push_back(test::entry_json(
        101, 1700000060,
        test::tx_of({test::plain_output("JACKPOT_" + a, "3000")}, ledger::tx_type::LotteryPayout{100, a})));
    // The capsule is kept because it is what the spent file lists: this 6000 leaves the balance
    // but stays in the history, marked as spent.
    auto spent = test::sealed_output(kp.public_key, test::amount_plaintext(6000));
    spent_capsule_ = spent.kyber_capsule;
    list.push_back(
        test::entry_json(101, 1700000120,
                         test::tx_of({test::sealed_output(kp.public_key, test::amount_plaintext(4000)),
                                      test::sealed_output(other.public_key, test::amount_plaintext(5000)), spent})));
    // Output 0 of an HTLCLock is the locked one and is skipped although it is sealed to us; output
    // 1 is an ordinary coin, so 8000 counts and 7000 does not.
    list.push_back(test::entry_json(102, 1700000180,
                                    test::tx_of({test::sealed_output(kp.public_key, test::amount_plaintext(7000)),
                                                 test::sealed_output(kp.public_key, test::amount_plaintext(8000))},
                                                ledger::tx_type::HTLCLock{"ab", 144})));
    // A height given as a string is read as 0, so this entry is listed as "#0" and not "#102"; its
    // timestamp of -1 shows as "En attente".
    Json zero = test::entry_json(0, -1, test::tx_of({test::sealed_output(kp.public_key, test::amount_plaintext(0))}));
    zero["height"] = "102";
    list.push_back(zero);
    // The bare "HTLCLock" lacks the fields of that type, so this entry alone is dropped: its 99 is
    // in no expected sum, and the rest of the list is still read.
    Json broken = test::entry_json(103, 5, test::tx_of({test::plain_output("JACKPOT_" + a, "99")}));
    broken["transaction"]["tx_type"] = "HTLCLock";
    list.push_back(broken);
    env.node.set("GET", "/all_transactions", HttpReply::ok(list.dump()));
    // 103 is the lowest height at which the coinbase of block 100 counts; at 102 it is still
    // immature.
    set_height(103);
    // Blank lines, trailing spaces, Windows line ends and an unknown capsule surround the real
    // one, which must still match.
    write_spent("  \r\n" + spent_capsule_ + "  \r\n\r\nzz\n");
  }

  void set_height(std::uint64_t h) {
    env.node.set("GET", "/info", HttpReply::ok("{\"blocks\":" + std::to_string(h) + "}"));
  }
  void write_spent(const std::string& text) {
    // The folder has to exist first, since an ofstream does not create one.
    std::filesystem::create_directories(home.wallet_dir());
    std::ofstream(home.wallet_dir() / ".vorlcoin_spends", std::ios::binary) << text;
  }
  // Runs the coroutine to its end. Node replies and the spent file are read anew on each call,
  // which lets a test change them between two calls.
  Result<double> balance() { return test::run_task(ledger::get_vorl_balance(keys)); }
  Result<Json> history() { return test::run_task(ledger::get_history(keys)); }

  test::TempHome home;
  test::NodeOverTor env;
  vault::WalletKeys keys;
  std::string spent_capsule_;
};

TEST_F(BalanceHistory, BalanceCountsMatureUnspentOwnOutputs) {
  // 1000 (coinbase at 0) + 2000 (mature coinbase) + 3000 (jackpot) + 4000 + 8000 (HTLCLock output 1).
  EXPECT_EQ(balance(), 18000 / 1e9);
  // One block lower, the 2000 coinbase drops out: 18000 - 2000 = 16000.
  set_height(102);
  EXPECT_EQ(balance(), 16000 / 1e9);
  // Without the spent file the spent coin counts again.
  std::filesystem::remove(home.wallet_dir() / ".vorlcoin_spends");
  // The height is still 102, so the 6000 comes back on top of 16000.
  EXPECT_EQ(balance(), 22000 / 1e9);
}

TEST_F(BalanceHistory, HeightUnreadableMeansZero) {
  // The exchange succeeds but its body is no height, so 0 is used. The coinbase at height 0 counts
  // even then: 1000 + 3000 + 4000 + 8000 = 16000.
  env.node.set("GET", "/info", HttpReply::ok("<html>"));
  EXPECT_EQ(balance(), 16000 / 1e9);  // the coinbase at height 100 is immature
}

// A height that could not be fetched at all (no stream, a broken answer, a starved process)
// makes the figure unknowable: an error, never a balance with every coinbase judged immature.
TEST_F(BalanceHistory, HeightExchangeFailureIsAnError) {
  env.node.set("GET", "/info", HttpReply::raw(""));
  EXPECT_EQ(balance(), Result<double>(fail("Réponse corrompue")));
  EXPECT_EQ(history(), Result<Json>(fail("Réponse corrompue")));
}

// A directory where the spent file belongs counts as no spent file at all.
TEST_F(BalanceHistory, DirectoryAtTheSpentPathIsAnEmptySet) {
  // SetUp wrote a file at this path, and a directory cannot be created over it.
  std::filesystem::remove(home.wallet_dir() / ".vorlcoin_spends");
  std::filesystem::create_directory(home.wallet_dir() / ".vorlcoin_spends");
  EXPECT_EQ(balance(), 24000 / 1e9);  // the spent coin counts again, as without the file
  const auto h = history();
  ASSERT_TRUE(h.has_value()) << h.error();
  // The count does not change, because a spent coin is listed either way; only its status differs.
  EXPECT_EQ(h->size(), 7u);
}

TEST_F(BalanceHistory, HistoryItemsNewestFirst) {
  const auto h = history();
  ASSERT_TRUE(h.has_value()) << h.error();
  // The order is the ledger's reversed, not a sort by height or date: the "#0" entry with height
  // "102" comes first because it was added last. Outputs of one transaction are reversed too, so
  // 6000 precedes 4000.
  const Json expected = Json::parse(R"J([
    {"id":"#0","tx_type":"receive","amount":0.0,"coin":"VORL","date":"En attente","status":"Transfert (Disponible)","status_kind":"transfer"},
    {"id":"#102","tx_type":"receive","amount":8e-6,"coin":"VORL","date":"14/11/2023 22:16","status":"Transfert (Disponible)","status_kind":"transfer"},
    {"id":"#101","tx_type":"receive","amount":6e-6,"coin":"VORL","date":"14/11/2023 22:15","status":"Transfert (Dépensé)","status_kind":"transfer_spent"},
    {"id":"#101","tx_type":"receive","amount":4e-6,"coin":"VORL","date":"14/11/2023 22:15","status":"Transfert (Disponible)","status_kind":"transfer"},
    {"id":"#101","tx_type":"receive","amount":3e-6,"coin":"VORL","date":"14/11/2023 22:14","status":"Jackpot gagné ! 🎰 (Disponible)","status_kind":"jackpot"},
    {"id":"#100","tx_type":"receive","amount":2e-6,"coin":"VORL","date":"14/11/2023 22:13","status":"Récompense minage ⛏️ (Disponible)","status_kind":"reward"},
    {"id":"#0","tx_type":"receive","amount":1e-6,"coin":"VORL","date":"En attente","status":"Récompense minage ⛏️ (Disponible)","status_kind":"reward"}
  ])J");
  EXPECT_EQ(*h, expected) << h->dump(1);
  // The dumped text also pins the key order and the amount written as 0.0.
  EXPECT_EQ(
      h->at(0).dump(),
      R"J({"id":"#0","tx_type":"receive","amount":0.0,"coin":"VORL","date":"En attente","status":"Transfert (Disponible)","status_kind":"transfer"})J");
  set_height(102);
  EXPECT_EQ(history()->size(), 6u);  // the young coinbase is not listed at all
}

TEST_F(BalanceHistory, ErrorTexts) {
  env.node.set("GET", "/all_transactions", HttpReply::ok("{\"not\":\"a list\"}"));
  EXPECT_EQ(balance(), Result<double>(fail("Erreur JSON enriched")));
  EXPECT_EQ(history(), Result<Json>(fail("Erreur JSON history")));
  env.node.set("GET", "/all_transactions", HttpReply::ok("[]"));
  EXPECT_EQ(balance(), 0.0);
  // Dropping two digits leaves valid hexadecimal that is one byte short. The ledger is empty here,
  // so the key is checked even when there is nothing to open.
  keys.kyber_secret_hex = keys.kyber_secret_hex.substr(2);
  EXPECT_EQ(balance(), Result<double>(fail(std::string("❌ Clé secrète Kyber du portefeuille invalide"))));
  EXPECT_EQ(history(), Result<Json>(fail(std::string("❌ Clé secrète Kyber du portefeuille invalide"))));
  keys.kyber_secret_hex = "zz";
  EXPECT_EQ(balance(), Result<double>(fail(std::string("❌ Clé secrète Kyber du portefeuille invalide"))));
  // An unreadable list is reported before an unusable key.
  env.node.set("GET", "/all_transactions", HttpReply::ok("[{]"));
  EXPECT_EQ(balance(), Result<double>(fail("Erreur JSON enriched")));
  EXPECT_EQ(history(), Result<Json>(fail("Erreur JSON history")));
  env.node.set("GET", "/all_transactions", HttpReply::status(503, "Service Unavailable"));
  const auto down = balance();
  ASSERT_FALSE(down.has_value());
  EXPECT_TRUE(down.error().text().starts_with("Erreur HTTP: HTTP/1.1 503")) << down.error().text();
}

TEST(HistoryDate, Formats) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(ledger::history_date(0), "En attente");
  EXPECT_EQ(ledger::history_date(-5), "En attente");
  EXPECT_EQ(ledger::history_date(1700000000), "14/11/2023 22:13");
  // The year of this timestamp does not fit a struct tm, and the expected text is then that of the
  // epoch.
  EXPECT_EQ(ledger::history_date(INT64_MAX), "01/01/1970 00:00");
  setenv("TZ", "Europe/Paris", 1);
  tzset();
  EXPECT_EQ(ledger::history_date(1700000000), "14/11/2023 23:13");
  // TZ belongs to the whole process, so it is set back to UTC for the tests that run later.
  setenv("TZ", "UTC", 1);
  tzset();
}

TEST(SpentText, LinesTrimmedWithWindowsEnds) {
  const auto set = ledger::parse_spent_text("abc \r\n\r\n  def\t\nghi");
  EXPECT_TRUE(set.contains("abc"));
  EXPECT_TRUE(set.contains("def"));
  EXPECT_TRUE(set.contains("ghi"));
  // A blank line between others gives an empty entry, while an empty text, below, has no line and
  // gives an empty set.
  EXPECT_TRUE(set.contains(""));
  EXPECT_EQ(set.size(), 4u);
  EXPECT_TRUE(ledger::parse_spent_text("").empty());
}

}  // namespace
