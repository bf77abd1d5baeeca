// The coefficient-wise Dilithium3 operations: the dispatched table (AVX2 where the CPU has it)
// against the portable one bit for bit, on random inputs and on each operation's edge values.
#include "crypto/dilithium/dilithium3_coeffs.h"

#include "crypto/dilithium/dilithium3_ntt.h"
#include "crypto/dilithium/dilithium3_sample.h"

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace vorl::dilithium3::detail;

Poly random_poly(std::mt19937& rng, std::int32_t lo, std::int32_t hi) {
  std::uniform_int_distribution<std::int32_t> dist(lo, hi);
  Poly p;
  for (auto& c : p.c) c = dist(rng);
  return p;
}

// Coefficients cycling through the given values (boundaries of the rounding maps and bounds).
Poly cycling(const std::vector<std::int32_t>& values) {
  Poly p;
  for (int i = 0; i < kN; ++i) p.c[i] = values[static_cast<std::size_t>(i) % values.size()];
  return p;
}

bool same(const Poly& a, const Poly& b) {
  for (int i = 0; i < kN; ++i) {
    if (a.c[i] != b.c[i]) return false;
  }
  return true;
}

TEST(Dilithium3Coeffs, DispatchedKernelsMatchPortable) {
  const CoeffKernels& fast = coeff_kernels();
  const CoeffKernels& slow = coeff_kernels_portable();
  std::mt19937 rng(3);
  constexpr std::int32_t g2 = kGamma2;
  std::vector<Poly> inputs = {
      cycling({0, 1, -1, kQ - 1, -(kQ - 1), (kQ - 1) / 2, (kQ + 1) / 2, g2, g2 + 1, -g2, -g2 - 1, 2 * g2, kQ - g2,
               kQ - g2 - 1, 4096, 4097, -4096, 0x7FBFFFFF, -0x7FC00000}),
      random_poly(rng, 0, kQ - 1), random_poly(rng, -(kQ - 1), kQ - 1), random_poly(rng, -(1 << 30), (1 << 30))};
  for (const auto& in : inputs) {
    Poly a = in, b = in;
    fast.reduce(a);
    slow.reduce(b);
    EXPECT_TRUE(same(a, b)) << "reduce";
    a = in, b = in;
    fast.caddq(a);
    slow.caddq(b);
    EXPECT_TRUE(same(a, b)) << "caddq";
    // Sums of halves and values below 2^29 stay inside 32 bits.
    Poly half = in;
    for (auto& c : half.c) c >>= 1;
    const Poly other = random_poly(rng, -(1 << 29), 1 << 29);
    fast.add(a, half, other);
    slow.add(b, half, other);
    EXPECT_TRUE(same(a, b)) << "add";
    fast.sub(a, half, other);
    slow.sub(b, half, other);
    EXPECT_TRUE(same(a, b)) << "sub";
    // The norm check takes outputs of reduce32.
    Poly reduced = in;
    slow.reduce(reduced);
    for (const std::int32_t bound : {kGamma1 - kBeta, g2 - kBeta, g2, kQ}) {
      EXPECT_EQ(fast.over(reduced, bound) < 0, slow.over(reduced, bound) < 0) << "over " << bound;
    }
  }

  // The rounding maps take standard representatives in [0, q).
  std::vector<Poly> standard = {
      cycling({0,           1,       127,         128,    g2 - 1,       g2,   g2 + 1, 2 * g2 - 1, 2 * g2, 2 * g2 + 1,
               kQ - g2 - 1, kQ - g2, kQ - g2 + 1, kQ - 1, (kQ - 1) / 2, 4095, 4096,   4097,       8191,   8192}),
      random_poly(rng, 0, kQ - 1)};
  for (const auto& in : standard) {
    Poly a1, a0, b1, b0;
    fast.decompose(a1, a0, in);
    slow.decompose(b1, b0, in);
    EXPECT_TRUE(same(a1, b1) && same(a0, b0)) << "decompose";
    fast.power2round(a1, a0, in);
    slow.power2round(b1, b0, in);
    EXPECT_TRUE(same(a1, b1) && same(a0, b0)) << "power2round";
    const Poly hint = random_poly(rng, 0, 1);
    Poly a = in, b = in;
    fast.use_hint(a, hint);
    slow.use_hint(b, hint);
    EXPECT_TRUE(same(a, b)) << "use_hint";
    // make_hint sees low parts around +-gamma2 and high parts in [0, 15].
    const Poly low = cycling({-g2 - 1, -g2, -g2 + 1, 0, g2 - 1, g2, g2 + 1});
    const Poly high = random_poly(rng, 0, 15);
    EXPECT_EQ(fast.make_hint(a, low, high), slow.make_hint(b, low, high));
    EXPECT_TRUE(same(a, b)) << "make_hint";
  }
}

// The exact product by the challenge equals the transform route's reduce32 output (what
// signing used before) for s1, s2 (|s| <= eta) and t0 (|t0| <= 2^12), on both kernels.
TEST(Dilithium3Coeffs, ChallengeProductMatchesTransformRoute) {
  std::mt19937 rng(4);
  for (int round = 0; round < 12; ++round) {
    std::array<std::uint8_t, kSeedBytes> seed;
    for (auto& b : seed) b = static_cast<std::uint8_t>(rng());
    Poly c;
    sample_challenge(c, seed);
    ChallengeTerms terms;
    challenge_terms(terms, c);

    const std::int32_t bound = round % 3 == 0 ? 4096 : kEta;  // t0 every third round, else s1/s2
    Poly s = random_poly(rng, round % 3 == 0 ? -4095 : -kEta, bound);
    if (round == 1) s = cycling({kEta});
    if (round == 4) s = cycling({-kEta});
    if (round == 3) s = cycling({4096});
    if (round == 6) s = cycling({-4095});
    Poly fast, slow;
    if (bound == kEta) {
      SmallSignedCopies copies;
      signed_copies(copies, s);
      challenge_product(fast, terms, copies);
      coeff_kernels_portable().challenge_product_small(slow, terms.offset.data(), copies.c);
    } else {
      WideSignedCopies copies;
      signed_copies(copies, s);
      challenge_product(fast, terms, copies);
      coeff_kernels_portable().challenge_product_wide(slow, terms.offset.data(), copies.c);
    }
    ASSERT_TRUE(same(fast, slow)) << "round " << round;

    Poly c_hat = c, s_hat = s, want;
    ntt(c_hat);
    ntt(s_hat);
    pointwise_montgomery(want, c_hat, s_hat);
    invntt_tomont(want);
    coeff_kernels_portable().reduce(want);
    ASSERT_TRUE(same(fast, want)) << "round " << round;
  }
}

}  // namespace
