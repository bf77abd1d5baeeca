// Coin selection over a ledger that holds copies of our outputs.
#include "ledger/coin_selection.h"

#include <gtest/gtest.h>

#include "ledger/balance.h"
#include "ledger/sealing.h"

namespace {

using namespace vorl;

// Both copies of one coin share a key image: picking both would make the node refuse the
// transfer. Only the first occurrence is taken.
TEST(CoinSelection, ACopiedOutputIsTakenOnce) {
  const auto ours = mlkem768::keygen();
  const auto key =
      *mlkem768::ExpandedSecretKey::from_secret_key(std::span(ours.secret_key.data(), ours.secret_key.size()));
  const std::string address = crypto::hex_encode(ours.public_key);
  const ledger::TransactionOutput a = test::sealed_output(ours.public_key, test::amount_plaintext(4000));
  const ledger::TransactionOutput b = test::sealed_output(ours.public_key, test::amount_plaintext(3000));
  Json list = Json::array();
  list.push_back(test::entry_json(1, 0, test::tx_of({a})));
  list.push_back(test::entry_json(2, 0, test::tx_of({a, b})));
  list.push_back(test::entry_json(3, 0, test::tx_of({a})));
  const auto scanned = ledger::scan_ledger(list.dump(), key, address, 1);
  ASSERT_TRUE(scanned.has_value());
  const auto all = ledger::select_coins(*scanned, {}, UINT64_MAX, 10);
  ASSERT_EQ(all.coins.size(), 2u);
  EXPECT_EQ(all.coins[0].capsule, a.kyber_capsule);
  EXPECT_EQ(all.coins[0].height, 1u);
  EXPECT_EQ(all.coins[1].capsule, b.kyber_capsule);
  EXPECT_EQ(all.total, 7000u);
  const auto rest = ledger::select_coins(*scanned, {a.kyber_capsule}, UINT64_MAX, 10);
  ASSERT_EQ(rest.coins.size(), 1u);
  EXPECT_EQ(rest.coins[0].capsule, b.kyber_capsule);
}

// The seller's lock output is sealed to the seller, but the node accepts it only in a claim or a
// refund: a transfer holding it would be refused, and so would every later one reaching it. The
// lock's other outputs (its change) are ordinary coins. Selection and balance follow one rule.
TEST(CoinSelection, TheLockOutputOfAnHtlcLockIsNeverTaken) {
  const auto ours = mlkem768::keygen();
  const auto key =
      *mlkem768::ExpandedSecretKey::from_secret_key(std::span(ours.secret_key.data(), ours.secret_key.size()));
  const std::string address = crypto::hex_encode(ours.public_key);
  const ledger::TransactionOutput locked = test::sealed_output(ours.public_key, test::amount_plaintext(5000));
  const ledger::TransactionOutput change = test::sealed_output(ours.public_key, test::amount_plaintext(3000));
  const ledger::TransactionOutput later = test::sealed_output(ours.public_key, test::amount_plaintext(2000));
  const ledger::TransactionOutput plain_first = test::sealed_output(ours.public_key, test::amount_plaintext(700));
  Json list = Json::array();
  list.push_back(test::entry_json(1, 0, test::tx_of({locked, change}, ledger::tx_type::HTLCLock{"ab", 144})));
  list.push_back(test::entry_json(2, 0, test::tx_of({later})));
  // Output 0 of any other type is an ordinary coin.
  list.push_back(test::entry_json(3, 0, test::tx_of({plain_first}, ledger::tx_type::HTLCRefund{"ab"})));
  const auto scanned = ledger::scan_ledger(list.dump(), key, address, 1);
  ASSERT_TRUE(scanned.has_value());

  const auto all = ledger::select_coins(*scanned, {}, UINT64_MAX, 10);
  ASSERT_EQ(all.coins.size(), 3u);
  EXPECT_EQ(all.coins[0].capsule, change.kyber_capsule);
  EXPECT_EQ(all.coins[1].capsule, later.kyber_capsule);
  EXPECT_EQ(all.coins[2].capsule, plain_first.kyber_capsule);
  EXPECT_EQ(all.total, 5700u);
  EXPECT_EQ(ledger::balance_flames(*scanned, 10, {}), all.total);

  // Asked for exactly the locked amount, the walk goes past the lock to the next coins.
  const auto some = ledger::select_coins(*scanned, {}, 5000, 10);
  ASSERT_EQ(some.coins.size(), 2u);
  EXPECT_EQ(some.total, 5000u);
  for (const auto& c : some.coins) EXPECT_NE(c.capsule, locked.kyber_capsule);
}

// A young coinbase output is neither counted by the balance nor accepted by the node: it is never
// selected, and a selection of everything is the balance, at any height.
TEST(CoinSelection, OnlyWhatTheBalanceCountsIsTaken) {
  const auto ours = mlkem768::keygen();
  const auto key =
      *mlkem768::ExpandedSecretKey::from_secret_key(std::span(ours.secret_key.data(), ours.secret_key.size()));
  const std::string address = crypto::hex_encode(ours.public_key);
  const ledger::TransactionOutput old_reward = test::plain_output("COINBASE_" + address, "1000");
  const ledger::TransactionOutput young_reward = test::plain_output("COINBASE_" + address, "2000");
  const ledger::TransactionOutput coin = test::sealed_output(ours.public_key, test::amount_plaintext(4000));
  Json list = Json::array();
  list.push_back(test::entry_json(5, 0, test::tx_of({old_reward}, ledger::tx_type::Coinbase{})));
  list.push_back(test::entry_json(8, 0, test::tx_of({young_reward}, ledger::tx_type::Coinbase{})));
  list.push_back(test::entry_json(9, 0, test::tx_of({coin})));
  const auto scanned = ledger::scan_ledger(list.dump(), key, address, 1);
  ASSERT_TRUE(scanned.has_value());
  for (std::uint64_t height : {0, 6, 9, 10, 11, 100}) {
    SCOPED_TRACE(height);
    const auto all = ledger::select_coins(*scanned, {}, UINT64_MAX, height);
    EXPECT_EQ(all.total, ledger::balance_flames(*scanned, height, {}));
    for (const auto& c : all.coins) {
      if (height < 11) {
        EXPECT_NE(c.capsule, young_reward.kyber_capsule);
      }
    }
  }
  const auto at_ten = ledger::select_coins(*scanned, {}, 3000, 10);
  ASSERT_EQ(at_ten.coins.size(), 2u);
  EXPECT_EQ(at_ten.coins[0].capsule, old_reward.kyber_capsule);
  EXPECT_EQ(at_ten.coins[1].capsule, coin.kyber_capsule);
}

}  // namespace
