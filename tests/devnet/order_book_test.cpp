// The development node's order book: matching, the node's secret, expiry, cancelling, and the
// book read back from its folder.
#include "devnet/order_book.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "crypto/blake3.h"
#include "crypto/hex.h"
#include "support/error_text.h"

namespace {

using namespace vorl;
using nlohmann::json;

// The book takes the current time as an argument, so the tests step past an expiry by passing a
// later value, without waiting.
constexpr std::int64_t kNow = 1'700'000'000;

// Each party field is built from `id`, so a swap's fields can be traced to the order that supplied
// them: "5e11" gives "tb1q5e11", "025e11" and "vorl-5e11".
std::string order(const std::string& id, const std::string& type, std::uint64_t flames, std::uint64_t price,
                  std::int64_t expires_at = kNow + 7200) {
  return json{{"amount_flames", flames},
              {"btc_address", "tb1q" + id},
              {"btc_pubkey", "02" + id},
              {"expires_at", expires_at},
              {"id", id},
              {"order_type", type},
              {"price_sats", price},
              {"vorl_address", "vorl-" + id}}
      .dump();
}

TEST(DevnetOrderBook, MatchesABuyThatMeetsTheSellPriceIntoASwapWithTheNodesSecret) {
  devnet::OrderBook book;
  ASSERT_TRUE(book.place(order("5e11", "sell", 2'000'000'000, 1000), kNow));
  ASSERT_TRUE(book.place(order("b900", "buy", 2'000'000'000, 900), kNow));   // below the sell price
  ASSERT_TRUE(book.place(order("b1big", "buy", 3'000'000'000, 5000), kNow)); // another amount
  EXPECT_EQ(json::parse(book.pool(kNow)).size(), 3u);
  EXPECT_EQ(json::parse(book.swaps()), json::array());
  EXPECT_EQ(book.last_price_sats(), 0u);

  // Same amount as the waiting sell, and 1200 is at least 1000, so these two pair off while both
  // earlier buys stay in the pool.
  ASSERT_TRUE(book.place(order("b1200", "buy", 2'000'000'000, 1200), kNow));
  const json swaps = json::parse(book.swaps());
  ASSERT_EQ(swaps.size(), 1u);
  const json& s = swaps[0];
  EXPECT_EQ(s["buyer_btc_address"], "tb1qb1200");
  EXPECT_EQ(s["buyer_btc_pubkey"], "02b1200");
  EXPECT_EQ(s["seller_vorl_address"], "vorl-5e11");
  EXPECT_EQ(s["seller_btc_pubkey"], "025e11");
  EXPECT_EQ(s["vorl_amount_flames"], 2'000'000'000u);
  // At the buyer's own 1200 this would be 2400.
  EXPECT_EQ(s["btc_amount_sats"], 2000u);  // 2 VORL at the waiting order's 1000 sats
  const auto secret = *crypto::hex_decode(s["htlc_secret"].get<std::string>());
  EXPECT_EQ(secret.size(), 32u);
  // The hash covers the 32 decoded bytes, not their hex text.
  EXPECT_EQ(s["htlc_hash"], crypto::hex_encode(crypto::blake3(secret)));
  EXPECT_EQ(book.last_price_sats(), 1000u);
  const json pool = json::parse(book.pool(kNow));
  ASSERT_EQ(pool.size(), 2u);
  EXPECT_EQ(pool[0]["id"], "b900");
  EXPECT_EQ(pool[1]["id"], "b1big");
}

TEST(DevnetOrderBook, RefusesBadOrdersAndForgetsExpiredOnes) {
  devnet::OrderBook book;
  // Each reason is a fragment of the refusal's French text. The last case expires exactly at
  // `kNow`, so an order must end later than the time it is placed.
  const struct {
    std::string body;
    const char* reason;
  } bad[] = {
      {"{}", "illisible"},
      {order("x1", "hold", 1, 1), "\"buy\" ou \"sell\""},
      {order("x2", "buy", 0, 1), "positifs"},
      {order("x3", "buy", 1, 1, kNow), "expiré"},
  };
  for (const auto& b : bad) {
    auto r = book.place(b.body, kNow);
    ASSERT_FALSE(r) << b.body;
    EXPECT_NE(r.error().text().find(b.reason), std::string::npos) << r.error().text();
  }
  ASSERT_TRUE(book.place(order("a1", "buy", 1, 1, kNow + 10), kNow));
  // The id alone makes it a duplicate: amount and price differ here.
  auto twice = book.place(order("a1", "buy", 5, 5), kNow);
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().text().find("déjà"), std::string::npos);
  EXPECT_EQ(json::parse(book.pool(kNow + 9)).size(), 1u);
  EXPECT_EQ(json::parse(book.pool(kNow + 10)).size(), 0u);

  // Reading the pool at `kNow + 10` dropped a1 for good. Were it still there, this sell of the
  // same amount and price would match it, although the clock is back at `kNow`.
  ASSERT_TRUE(book.place(order("c1", "sell", 1, 1), kNow));
  EXPECT_EQ(book.cancel("nope"), false);
  EXPECT_EQ(book.cancel("c1"), true);
  EXPECT_EQ(json::parse(book.pool(kNow)).size(), 0u);
}

TEST(DevnetOrderBook, ARestartedBookKeepsItsOrdersSwapsAndSecrets) {
  // `mkdtemp` writes the final name over the X's, so it needs a mutable string.
  std::string tmpl = (std::filesystem::temp_directory_path() / "vorl-devnet-book-XXXXXX").string();
  const std::filesystem::path dir = ::mkdtemp(tmpl.data());
  std::string pool, swaps;
  {
    // The inner scope destroys this book before the folder is opened again, so the second book has
    // to get its state from the folder.
    auto book = devnet::OrderBook::open(dir);
    ASSERT_TRUE(book);
    // s1 and b1 become a swap at 300, s2 stays waiting, and s3 is cancelled and must not return on
    // reopening.
    ASSERT_TRUE((*book)->place(order("s1", "sell", 7, 300), kNow));
    ASSERT_TRUE((*book)->place(order("b1", "buy", 7, 400), kNow));
    ASSERT_TRUE((*book)->place(order("s2", "sell", 9, 300), kNow));
    ASSERT_TRUE((*book)->place(order("s3", "sell", 9, 300), kNow));
    ASSERT_EQ((*book)->cancel("s3"), true);
    pool = (*book)->pool(kNow);
    swaps = (*book)->swaps();
  }
  auto again = devnet::OrderBook::open(dir);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ((*again)->pool(kNow), pool);
  // The swaps' text includes `htlc_secret`, so a secret drawn afresh on reopening would fail here.
  EXPECT_EQ((*again)->swaps(), swaps);
  EXPECT_EQ((*again)->last_price_sats(), 300u);
  std::filesystem::remove_all(dir);
}

}  // namespace
