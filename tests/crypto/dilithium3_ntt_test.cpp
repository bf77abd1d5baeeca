// The transforms behind Dilithium3: the products they compute, and the AVX2 kernels (when the
// CPU has them) against the portable ones, bit for bit, including extreme inputs.
#include "crypto/dilithium/dilithium3_ntt.h"

#include <cstdint>
#include <random>

#include <gtest/gtest.h>

namespace {

using namespace vorl::dilithium3::detail;

// The bound itself is excluded on both sides: kQ gives values from -(kQ - 1) to kQ - 1.
Poly random_poly(std::mt19937& rng, std::int32_t bound) {
  std::uniform_int_distribution<std::int32_t> dist(-(bound - 1), bound - 1);
  Poly p;
  for (auto& c : p.c) c = dist(rng);
  return p;
}

Poly constant_poly(std::int32_t v) {
  Poly p;
  for (auto& c : p.c) c = v;
  return p;
}

std::int64_t mod_q(std::int64_t v) {
  // The remainder takes the sign of v, so -1 stays -1 here and becomes kQ - 1 on the next line.
  v %= kQ;
  return v < 0 ? v + kQ : v;
}

// a * b in Z_q[X]/(X^256 + 1), coefficients in [0, q).
Poly schoolbook(const Poly& a, const Poly& b) {
  std::int64_t acc[kN] = {};
  for (int i = 0; i < kN; ++i) {
    for (int j = 0; j < kN; ++j) {
      // One factor is widened first because the product of two coefficients near kQ does not fit
      // in 32 bits.
      const std::int64_t prod = mod_q(std::int64_t{a.c[i]} * b.c[j]);
      if (i + j < kN) {
        acc[i + j] = mod_q(acc[i + j] + prod);
      } else {
        // X^256 equals -1, so a term past the top wraps round with its sign changed: i = 200 and j
        // = 100 subtract from coefficient 44.
        acc[i + j - kN] = mod_q(acc[i + j - kN] - prod);
      }
    }
  }
  Poly r;
  for (int i = 0; i < kN; ++i) r.c[i] = static_cast<std::int32_t>(acc[i]);
  return r;
}

bool same(const Poly& a, const Poly& b) {
  for (int i = 0; i < kN; ++i) {
    if (a.c[i] != b.c[i]) return false;
  }
  return true;
}

TEST(Dilithium3Ntt, ProductIsNegacyclicMultiplication) {
  std::mt19937 rng(1);
  for (int round = 0; round < 3; ++round) {
    const Poly a = random_poly(rng, kQ);
    const Poly b = random_poly(rng, kQ);
    Poly ha = a, hb = b, r;
    ntt(ha);
    ntt(hb);
    // The Montgomery factor this product drops is put back by the inverse transform, which leaves
    // the plain product up to multiples of kQ.
    pointwise_montgomery(r, ha, hb);
    invntt_tomont(r);
    // The transform may return another representative of the same residue, while schoolbook gives
    // the one in [0, kQ).
    for (auto& c : r.c) c = static_cast<std::int32_t>(mod_q(c));
    EXPECT_TRUE(same(r, schoolbook(a, b))) << "round " << round;
  }
}

TEST(Dilithium3Ntt, DispatchedKernelsMatchPortable) {
  std::mt19937 rng(2);
  // Random inputs, and the extremes that the bounds of the transforms allow.
  std::vector<Poly> inputs = {constant_poly(kQ - 1), constant_poly(-(kQ - 1)), constant_poly(0)};
  for (int i = 0; i < 20; ++i) inputs.push_back(random_poly(rng, kQ));

  for (const auto& in : inputs) {
    Poly fast = in, slow = in;
    ntt(fast);
    ntt_portable(slow);
    ASSERT_TRUE(same(fast, slow));

    // The transforms work in place, so both copies must be reloaded before the inverse is tried.
    fast = in;
    slow = in;
    invntt_tomont(fast);
    invntt_tomont_portable(slow);
    ASSERT_TRUE(same(fast, slow));

    // The wider range is that of unreduced transform output: below kQ at the start, plus up to kQ
    // for each of eight layers.
    const Poly other = random_poly(rng, 9 * kQ);
    pointwise_montgomery(fast, in, other);
    pointwise_montgomery_portable(slow, in, other);
    ASSERT_TRUE(same(fast, slow));
  }

  Matrix a;
  PolyVecL v;
  for (auto& row : a) {
    for (auto& p : row) p = random_poly(rng, kQ);
  }
  for (auto& p : v) p = random_poly(rng, 9 * kQ);
  PolyVecK fast, slow;
  matrix_multiply(fast, a, v);
  matrix_multiply_portable(slow, a, v);
  for (int i = 0; i < kK; ++i) EXPECT_TRUE(same(fast[i], slow[i])) << "row " << i;
}

}  // namespace
