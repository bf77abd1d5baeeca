// Coin selection over a ledger that holds copies of our outputs.
#include "pq/coin_selection.h"

#include <gtest/gtest.h>

#include "ledger/balance.h"
#include "ledger/sealing.h"

namespace {

using namespace vorl;

// Both copies of one coin share a key image: picking both would make the node refuse the
// transfer. Only the first occurrence is taken.
TEST(CoinSelection, ACopiedOutputIsTakenOnce) {
  const auto ours = mlkem768::keygen();
  const auto key = *mlkem768::ExpandedSecretKey::from_secret_key(std::span(ours.secret_key.data(), ours.secret_key.size()));
  const std::string address = hex_encode(ours.public_key);
  const TransactionOutput a = test::sealed_output(ours.public_key, test::amount_plaintext(4000));
  const TransactionOutput b = test::sealed_output(ours.public_key, test::amount_plaintext(3000));
  Json list = Json::array();
  list.push_back(test::entry_json(1, 0, test::tx_of({a})));
  list.push_back(test::entry_json(2, 0, test::tx_of({a, b})));
  list.push_back(test::entry_json(3, 0, test::tx_of({a})));
  const auto scanned = scan_ledger(list.dump(), key, address, 1);
  ASSERT_TRUE(scanned.has_value());
  const auto all = pq::select_coins(*scanned, {}, UINT64_MAX);
  ASSERT_EQ(all.coins.size(), 2u);
  EXPECT_EQ(all.coins[0].capsule, a.kyber_capsule);
  EXPECT_EQ(all.coins[0].height, 1u);
  EXPECT_EQ(all.coins[1].capsule, b.kyber_capsule);
  EXPECT_EQ(all.total, 7000u);
  const auto rest = pq::select_coins(*scanned, {a.kyber_capsule}, UINT64_MAX);
  ASSERT_EQ(rest.coins.size(), 1u);
  EXPECT_EQ(rest.coins[0].capsule, b.kyber_capsule);
}

// The seller's lock output is sealed to the seller, but the node accepts it only in a claim or a
// refund: a transfer holding it would be refused, and so would every later one reaching it. The
// lock's other outputs (its change) are ordinary coins. Selection and balance follow one rule.
TEST(CoinSelection, TheLockOutputOfAnHtlcLockIsNeverTaken) {
  const auto ours = mlkem768::keygen();
  const auto key = *mlkem768::ExpandedSecretKey::from_secret_key(std::span(ours.secret_key.data(), ours.secret_key.size()));
  const std::string address = hex_encode(ours.public_key);
  const TransactionOutput locked = test::sealed_output(ours.public_key, test::amount_plaintext(5000));
  const TransactionOutput change = test::sealed_output(ours.public_key, test::amount_plaintext(3000));
  const TransactionOutput later = test::sealed_output(ours.public_key, test::amount_plaintext(2000));
  const TransactionOutput plain_first = test::sealed_output(ours.public_key, test::amount_plaintext(700));
  Json list = Json::array();
  list.push_back(test::entry_json(1, 0, test::tx_of({locked, change}, tx_type::HTLCLock{"ab", 144})));
  list.push_back(test::entry_json(2, 0, test::tx_of({later})));
  // Output 0 of any other type is an ordinary coin.
  list.push_back(test::entry_json(3, 0, test::tx_of({plain_first}, tx_type::HTLCRefund{"ab"})));
  const auto scanned = scan_ledger(list.dump(), key, address, 1);
  ASSERT_TRUE(scanned.has_value());

  const auto all = pq::select_coins(*scanned, {}, UINT64_MAX);
  ASSERT_EQ(all.coins.size(), 3u);
  EXPECT_EQ(all.coins[0].capsule, change.kyber_capsule);
  EXPECT_EQ(all.coins[1].capsule, later.kyber_capsule);
  EXPECT_EQ(all.coins[2].capsule, plain_first.kyber_capsule);
  EXPECT_EQ(all.total, 5700u);
  EXPECT_EQ(balance_flames(*scanned, 10, {}), all.total);

  // Asked for exactly the locked amount, the walk goes past the lock to the next coins.
  const auto some = pq::select_coins(*scanned, {}, 5000);
  ASSERT_EQ(some.coins.size(), 2u);
  EXPECT_EQ(some.total, 5000u);
  for (const auto& c : some.coins) EXPECT_NE(c.capsule, locked.kyber_capsule);
}

}  // namespace
