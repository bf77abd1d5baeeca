// Coin selection over a ledger that holds copies of our outputs.
#include "pq/coin_selection.h"

#include <gtest/gtest.h>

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

}  // namespace
