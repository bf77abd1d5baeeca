// The wallet's synchronisation and balance against the Esplora stand-in, through the wallet's
// real bridge and libcurl client.
#include <gtest/gtest.h>

#include "bitcoin/wallet_key.h"
#include "btc/open_wallet.h"
#include "btc/wallet_balance.h"
#include "btc_fixture.h"
#include "support/error_text.h"

namespace vorl::btc {
namespace {

class BtcBalanceTest : public BtcTest {};

TEST_F(BtcBalanceTest, ComponentsFromTheTransactions) {
  net.esplora.mine(1, receive(3));  // a coinbase of ours: immature
  fund(receive(0), 100000);
  fund(receive(1), 50000);
  fund(receive(2), 7000, false);  // unconfirmed receive: counted
  fund(change(0), 3000, false);   // unconfirmed change: not counted
  auto w = open_wallet(seed);
  ASSERT_TRUE(w) << w.error();
  EXPECT_EQ(w->balance.confirmed, 150000u);
  EXPECT_EQ(w->balance.untrusted_pending, 7000u);
  EXPECT_EQ(w->balance.trusted_pending, 3000u);
  EXPECT_EQ(w->balance.immature, 50'0000'0000u);
  EXPECT_EQ(w->synced.tip_height, net.esplora.tip_height());
  auto b = balance(seed);
  ASSERT_TRUE(b) << b.error();
  EXPECT_DOUBLE_EQ(*b, 0.00157);
}

TEST_F(BtcBalanceTest, StopGapEdge) {
  fund(receive(19), 1000);  // the last address of the first gap: seen, and the scan goes on to 39
  fund(receive(40), 2000);  // beyond the gap that follows: not seen
  auto w = open_wallet(seed);
  ASSERT_TRUE(w) << w.error();
  EXPECT_EQ(w->balance.confirmed, 1000u);
  EXPECT_EQ(w->synced.used[0].size(), 40u);  // receive 0..39
  EXPECT_EQ(w->synced.used[1].size(), 20u);  // change 0..19
}

TEST_F(BtcBalanceTest, SatoshisToBtc) {
  fund(receive(0), 123456789);
  auto b = balance(seed);
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(*b, 1.23456789);
}

TEST_F(BtcBalanceTest, PagesThroughALongHistory) {
  for (int i = 0; i < 60; ++i) fund(receive(0), 1000 + i);
  auto w = open_wallet(seed);
  ASSERT_TRUE(w) << w.error();
  EXPECT_EQ(w->unspent.size(), 60u);
  // 21 receive and 20 change addresses, 2 further pages of the long history, the tip.
  EXPECT_EQ(w->synced.requests, 44u);
}

TEST_F(BtcBalanceTest, SeedRules) {
  fund(receive(0), 5000);
  struct Case {
    std::string seed;
    const char* error;  // nullptr: opens
  };
  std::string upper = seed;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Case cases[] = {
      {"abc", "Erreur Seed"}, {"0g", "Erreur Seed"}, {" 00", "Erreur Seed"}, {upper, nullptr}, {"", nullptr}};
  for (const auto& c : cases) {
    auto b = balance(c.seed);
    if (c.error) {
      ASSERT_FALSE(b) << c.seed;
      EXPECT_EQ(b.error(), c.error);
    } else {
      ASSERT_TRUE(b) << c.seed << ": " << b.error();
    }
  }
  EXPECT_EQ(balance(upper).value(), 0.00005);
  EXPECT_EQ(balance("").value(), 0.0);
}

TEST_F(BtcBalanceTest, BothBasesDown) {
  net.esplora.set_down(test::kEsploraPrimaryHost, true);
  net.esplora.set_down(test::kEsploraFallbackHost, true);
  auto b = balance(seed);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), "❌ Services cachés Bitcoin injoignables.");
}

TEST(BtcKeychains, DescriptorsAndFirstAddress) {
  auto k = Keychains::from_seed_hex(seed_hex(7)).value();
  const std::string receive = k.descriptor(Chain::Receive);
  EXPECT_EQ(receive.rfind("wpkh(tprv", 0), 0u);
  EXPECT_TRUE(receive.ends_with("/84'/1'/0'/0/*)"));
  EXPECT_TRUE(k.descriptor(Chain::Change).ends_with("/84'/1'/0'/1/*)"));
  // Index 0 of the receive chain is the key record's btc_address (m/84'/1'/0'/0/0).
  auto seed = test::pattern(64, 7);
  auto key = bitcoin::wallet_key_from_seed(seed).value();
  EXPECT_EQ(k.address(Chain::Receive, 0)->public_key, key.public_key.serialize_compressed());
}

}  // namespace
}  // namespace vorl::btc
