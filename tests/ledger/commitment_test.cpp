/*
 * Checks how an amount becomes a lattice commitment t = A·r + noise + amount modulo q. The
 * encoding is tested first, then the expansion of a seed into the matrix A against stored vectors,
 * then whole commitments. For these, the matrix is rebuilt from the seed the commitment carries
 * and A·r and the encoded amount are subtracted, which must leave only small noise.
 */
#include "ledger/commitment.h"

#include <gtest/gtest.h>

#include "crypto/hex.h"
#include "support/vectors.h"

namespace {

using namespace vorl::ledger;

TEST(Commitment, AmountEncoding) {
  EXPECT_EQ(enc(0), 0u);
  EXPECT_EQ(enc(1000), 8379917u);
  EXPECT_EQ(enc(1), 4190208u);
  EXPECT_EQ(enc(2), 8380416u);
  // 4402345676805 · Δ passes 2^64 and wraps before the reduction.
  const std::uint64_t x = 4402345676805ull;
  EXPECT_EQ(enc(x), static_cast<std::uint32_t>((x * kDelta) % kQ));
  // Without the wrap the result differs, so a wider product in enc would change the commitments of
  // such large amounts.
  EXPECT_NE(enc(x), static_cast<std::uint32_t>((static_cast<unsigned __int128>(x) * kDelta) % kQ));
}

TEST(Commitment, MatrixFromSeedMatchesVectors) {
  const auto file = vorl::test::load_vector_file("chacha12-matrix.json");
  auto check = [](const nlohmann::json& c) {
    std::array<std::uint8_t, 32> seed{};
    ASSERT_TRUE(vorl::crypto::hex_decode_into(c.at("key_hex").get<std::string>(), seed));
    const Matrix4 a = expand_matrix(seed);
    for (int r = 0; r < 4; ++r) {
      for (int col = 0; col < 4; ++col) EXPECT_EQ(a[r][col], c.at("matrix_A")[r][col].get<std::uint32_t>());
    }
    EXPECT_EQ(expand_matrix(seed), a);
  };
  for (const auto& c : file.at("cases")) check(c);
  check(file.at("rejection_case"));
}

// t - A·r - m, component by component, must be the noise: 0..4.
void expect_noise_only(const vorl::ledger::LWECommitment& c, std::uint64_t amount, const Vector4& r) {
  ASSERT_EQ(c.t_vector.size(), 4u);
  const Matrix4 a = expand_matrix(c.a_matrix_seed);
  for (int i = 0; i < 4; ++i) {
    std::uint64_t ar = 0;
    for (int j = 0; j < 4; ++j) ar += static_cast<std::uint64_t>(a[i][j]) * r[j] % kQ;
    const std::uint64_t m = i == 0 ? enc(amount) : 0;
    EXPECT_LT(c.t_vector[i], kQ);
    // Both subtracted terms are below q, so adding 3q first keeps the unsigned value from going
    // under zero.
    const std::uint64_t noise = (c.t_vector[i] + 3ull * kQ - ar % kQ - m) % kQ;
    EXPECT_LE(noise, 4u) << "row " << i;
  }
}

TEST(Commitment, CommitIsMatrixTimesBlindingPlusNoisePlusAmount) {
  for (std::uint64_t amount : {0ull, 1ull, 1'500'000'000ull, 4402345676805ull, ~0ull}) {
    const Vector4 r = random_blinding();
    for (auto v : r) EXPECT_LT(v, kQ);
    expect_noise_only(commit(amount, r), amount, r);
  }
  // A zero blinding removes A·r: row 0 is enc(7) = 4190205 plus noise, and the other rows are
  // noise alone.
  const Vector4 zero{};
  const auto c = commit(7, zero);
  EXPECT_LE((c.t_vector[0] + kQ - enc(7)) % kQ, 4u);
  for (int i = 1; i < 4; ++i) EXPECT_LE(c.t_vector[i], 4u);
}

TEST(Commitment, FreshSeedEveryCall) {
  const Vector4 r = random_blinding();
  EXPECT_NE(commit(5, r).a_matrix_seed, commit(5, r).a_matrix_seed);
}

}  // namespace
