// Component 0 of a transfer's commitments balances modulo q, for any spent sum.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ledger/commitment.h"
#include "ledger/spend.h"

namespace {

using namespace vorl::ledger;

// Since 2Δ = q - 1, an even amount x encodes as -x/2 modulo q: 1000 gives 8380417 - 500 = 8379917.
// The product fits 64 bits up to 4402345676804 and wraps from the next amount on.
TEST(CommitmentBalance, EncodingTable) {
  struct Case {
    std::uint64_t flames;
    std::uint32_t want;
  };
  const Case cases[] = {{0, 0},
                        {1, 4190208},
                        {2, 8380416},
                        {3, 4190207},
                        {1000, 8379917},
                        {4402345676804, 2349567},
                        {4402345676805, 4173824},
                        {UINT64_MAX, 6556160}};
  for (const Case& c : cases) EXPECT_EQ(enc(c.flames), c.want) << c.flames;
}

TEST(CommitmentBalance, BalanceModQIsTheModularDifference) {
  struct Case {
    std::uint64_t spent;
    std::uint32_t other;
  };
  // The cases include differences below zero and an `other` above q. With a fee of 1000, {1, 2}
  // gives 1 - 2 - 8379917 + 8380417 = 499.
  const Case cases[] = {{0, 0},
                        {0, kQ - 1},
                        {8379917, 0},
                        {1, 2},
                        {3ull * kQ + 5, 8000000},
                        {UINT64_MAX, 123456},
                        {UINT64_MAX, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    const std::uint32_t got = balance_mod_q(c.spent, enc(kFee), c.other);
    EXPECT_LT(got, kQ);
    // Widening the first term makes the whole sum 128 bits wide, so the 32-bit terms cannot wrap.
    const unsigned __int128 lhs = static_cast<unsigned __int128>(got) + c.other + enc(kFee);
    EXPECT_EQ(static_cast<std::uint64_t>(lhs % kQ), c.spent % kQ) << c.spent << " " << c.other;
  }
}

// Built the way a transfer builds them: a committed payment, then either a change commitment or
// the payment's component 0 replaced; Σ spent t_0 ≡ Σ output t_0 + enc(fee) (mod q).
TEST(CommitmentBalance, WithAndWithoutChange) {
  struct Case {
    std::vector<std::uint64_t> coins;
    std::uint64_t amount;
  };
  // With a fee of 1000, the first and third cases leave no change, and the second leaves
  // 499999000.
  const Case cases[] = {
      {{1'500'001'000}, 1'500'000'000},
      {{1'000'000'000, 1'000'000'000}, 1'500'000'000},
      {{5, 995}, 0},
      {{UINT64_MAX / 4, UINT64_MAX / 4}, 1},
  };
  for (const Case& c : cases) {
    std::uint64_t total = 0;
    std::uint64_t spent_sum = 0;
    for (const std::uint64_t v : c.coins) {
      spent_sum += commit(v, random_blinding()).t_vector.at(0);
      total += v;
    }
    // The coins must cover the amount plus the fee, or this unsigned subtraction wraps.
    const std::uint64_t change = total - c.amount - kFee;
    std::vector<std::uint32_t> firsts = {commit(c.amount, random_blinding()).t_vector.at(0)};
    if (change > 0) {
      // Blinding and noise are random in each commitment, so the sums agree only because this last
      // component is computed from the others.
      firsts.push_back(balance_mod_q(spent_sum, enc(kFee), firsts[0]));
    } else {
      // With no change output, the payment itself closes the sum, so there is no other output to
      // subtract.
      firsts[0] = balance_mod_q(spent_sum, enc(kFee), 0);
    }
    std::uint64_t out_sum = enc(kFee);
    for (const std::uint32_t t : firsts) out_sum += t;
    EXPECT_EQ(spent_sum % kQ, out_sum % kQ) << c.coins.size() << " coins, change " << change;
  }
}

}  // namespace
