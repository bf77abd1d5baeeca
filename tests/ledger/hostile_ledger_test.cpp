// What a node or another process can put in the wallet's way: copies of our outputs, capsules
// the spent file cannot hold, lists of tiny elements, and anything at the spent file's path.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "ledger/balance.h"
#include "ledger/history.h"
#include "ledger/ledger_scan.h"
#include "ledger/spent_file.h"
#include "sealing.h"
#include "support/temp_home.h"
#include "vault/wallet_dir.h"

namespace {

using namespace vorl;

struct Keys {
  mlkem768::KeyPair ours = mlkem768::keygen();
  mlkem768::ExpandedSecretKey key =
      *mlkem768::ExpandedSecretKey::from_secret_key(std::span(ours.secret_key.data(), ours.secret_key.size()));
  std::string address = crypto::hex_encode(ours.public_key);
};

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Anyone who gets a transaction onto the ledger can republish one of our outputs byte for byte
// (or with its hexadecimal in the other case): only the first occurrence is a coin.
TEST(HostileLedger, CopiedOutputCountsOnceAtItsFirstOccurrence) {
  const Keys k;
  const ledger::TransactionOutput coin = test::sealed_output(k.ours.public_key, test::amount_plaintext(5000));
  ledger::TransactionOutput shouted = coin;
  shouted.kyber_capsule = upper(coin.kyber_capsule);
  const ledger::TransactionOutput reward = test::plain_output("JACKPOT_" + k.address, "700");
  Json list = Json::array();
  list.push_back(test::entry_json(10, 1700000000, test::tx_of({coin})));
  list.push_back(test::entry_json(11, 1700000060, test::tx_of({reward, coin})));            // exact copy
  list.push_back(test::entry_json(12, 1700000120, test::tx_of({shouted})));                 // other case
  list.push_back(test::entry_json(13, 1700000180, test::tx_of({reward}, ledger::tx_type::Standard{})));  // reward copy
  const auto scanned = ledger::scan_ledger(list.dump(), k.key, k.address, 1);
  ASSERT_TRUE(scanned.has_value());
  ASSERT_EQ(scanned->hits.size(), 2u);
  EXPECT_EQ(scanned->hits[0].entry, 0u);
  EXPECT_EQ(scanned->hits[1].entry, 1u);
  EXPECT_EQ(scanned->hits[1].output, 0u);
  EXPECT_EQ(ledger::balance_flames(*scanned, 100, {}), 5700u);
  EXPECT_EQ(ledger::history_items(*scanned, 100, {}).size(), 2u);
  // Once the coin is spent, no copy of it brings it back.
  EXPECT_EQ(ledger::balance_flames(*scanned, 100, {coin.kyber_capsule}), 700u);
}

// A capsule that a line of the spent file would not give back exactly (trimmed, split) could
// never be recorded as spent: such a coin is not offered at all.
TEST(HostileLedger, CapsulesTheSpentFileCannotHoldAreNotCoins) {
  const struct {
    const char* capsule;
    bool holdable;
  } cases[] = {
      {"abc123", true},
      {"", true},
      {"a b", true},
      {"a\rb", true},
      {" abc", false},
      {"abc ", false},
      {"abc\r", false},
      {"ab\ncd", false},
      {"abc\t", false},
      {"\xC2\xA0"
       "abc",
       false},
      {"ab\xFF", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ledger::spent_file_can_hold(c.capsule), c.holdable) << c.capsule;
    if (c.holdable) {
      const auto back = ledger::parse_spent_text(std::string(c.capsule) + "\n");
      EXPECT_TRUE(back.contains(c.capsule)) << c.capsule;
    }
  }
  const Keys k;
  Json list = Json::array();
  for (const char* capsule : {" edge", "edge ", "line\nbreak", "fine"}) {
    ledger::TransactionOutput reward = test::plain_output("COINBASE_" + k.address, "100");
    reward.kyber_capsule = capsule;
    list.push_back(test::entry_json(0, 0, test::tx_of({reward}, ledger::tx_type::Coinbase{})));
  }
  const auto scanned = ledger::scan_ledger(list.dump(), k.key, k.address, 1);
  ASSERT_TRUE(scanned.has_value());
  ASSERT_EQ(scanned->hits.size(), 1u);
  EXPECT_EQ(scanned->entries[scanned->hits[0].entry].transaction->outputs[0].kyber_capsule, "fine");
}

// Elements without a transaction cost nothing to keep: a small body of zeros must not grow into
// a large list.
TEST(HostileLedger, ElementsWithoutATransactionAreNotKept) {
  const Keys k;
  std::string body = "[";
  for (int i = 0; i < 200000; ++i) body += i ? ",0" : "0";
  const ledger::TransactionOutput reward = test::plain_output("COINBASE_" + k.address, "100");
  body += ",{\"height\":3},{\"transaction\":7}," + test::entry_json(4, 0, test::tx_of({})).dump() + "," +
          test::entry_json(5, 0, test::tx_of({reward}, ledger::tx_type::Coinbase{})).dump() + "]";
  const auto scanned = ledger::scan_ledger(body, k.key, k.address, 2);
  ASSERT_TRUE(scanned.has_value());
  // Only the transaction holding a coin of ours is kept.
  ASSERT_EQ(scanned->entries.size(), 1u);
  EXPECT_EQ(scanned->entries[0].height, 5u);
  ASSERT_EQ(scanned->hits.size(), 1u);
  EXPECT_EQ(scanned->hits[0].entry, 0u);
}

class SpentFilePath : public ::testing::Test {
 protected:
  SpentFilePath() { std::filesystem::create_directories(home.wallet_dir()); }
  std::filesystem::path path() const { return home.wallet_dir() / vault::kSpendsFileName; }
  test::TempHome home;
};

TEST_F(SpentFilePath, CapsulesComeBackExactly) {
  const std::vector<std::string> capsules = {"abc", "DEF0", "a\rb", "é"};
  ledger::append_spent(capsules);
  ledger::append_spent(std::vector<std::string>{"last"});
  const ledger::SpentSet set = ledger::load_spent_set();
  EXPECT_EQ(set, (ledger::SpentSet{"abc", "DEF0", "a\rb", "é", "last"}));
}

// Whatever sits at the path, the set is read as empty at once (as for a missing file), and
// appending neither hangs nor writes anywhere but into a regular file.
TEST_F(SpentFilePath, AnythingButARegularFileIsAnEmptySet) {
  std::filesystem::create_directory(path());
  EXPECT_TRUE(ledger::load_spent_set().empty());
  ledger::append_spent(std::vector<std::string>{"abc"});
  EXPECT_TRUE(std::filesystem::is_directory(path()));
  std::filesystem::remove(path());

  ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);  // no writer ever comes
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ledger::load_spent_set().empty());
  ledger::append_spent(std::vector<std::string>{"abc"});  // no reader ever comes
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  std::filesystem::remove(path());

  std::filesystem::create_symlink("/dev/zero", path());  // endless
  EXPECT_TRUE(ledger::load_spent_set().empty());
  std::filesystem::remove(path());

  std::filesystem::create_symlink("/dev/null", path());
  ledger::append_spent(std::vector<std::string>{"abc"});
  EXPECT_TRUE(ledger::load_spent_set().empty());
  std::filesystem::remove(path());

  // Beyond the bound: not read into memory.
  {
    std::ofstream big(path(), std::ios::binary);
    big << "abc\n";
  }
  std::filesystem::resize_file(path(), ledger::kMaxSpentFileBytes + 1);  // sparse: costs no disk
  EXPECT_TRUE(ledger::load_spent_set().empty());
  std::filesystem::resize_file(path(), 4);
  EXPECT_EQ(ledger::load_spent_set(), (ledger::SpentSet{"abc"}));
}

}  // namespace
