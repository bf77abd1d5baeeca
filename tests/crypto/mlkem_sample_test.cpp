// The ML-KEM matrix expanded with hashes riding in the same four-way permutations gives the
// matrix and the hashes computed apart, for hash inputs around block boundaries and outputs
// of one and of several blocks.
#include "crypto/mlkem/mlkem_sample.h"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/keccak/keccak.h"

namespace {

using namespace vorl::mlkem768::detail;
namespace crypto = vorl::crypto;

std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + 31 * i);
  return v;
}

bool same(const PolyMat& a, const PolyMat& b) {
  for (int i = 0; i < kK; ++i)
    for (int j = 0; j < kK; ++j)
      for (int c = 0; c < kN; ++c)
        if (a[i][j].c[c] != b[i][j].c[c]) return false;
  return true;
}

TEST(MlKemSample, MatrixWithSideHashesMatchesApart) {
  struct Case {
    std::size_t in1, out1, in2, out2;  // out 0: no second job
  };
  const Case cases[] = {{1184, 32, 0, 0},    {1184, 32, 1120, 32}, {0, 32, 135, 64},
                        {136, 32, 137, 300}, {271, 200, 272, 32},  {33, 136, 2000, 32}};
  for (const auto& c : cases) {
    for (bool transposed : {false, true}) {
      const auto rho = bytes(32, static_cast<std::uint8_t>(c.in1 + c.in2));
      PolyMat want, got;
      gen_matrix(want, rho.data(), transposed);

      const auto in1 = bytes(c.in1, 1), in2 = bytes(c.in2, 2);
      std::vector<std::uint8_t> out1(c.out1), out2(c.out2);
      std::vector<crypto::SpongeJob> side = {{in1, out1, 0x06}};
      if (c.out2 != 0) side.push_back({in2, out2, 0x1f});
      gen_matrix_with(got, rho.data(), transposed, side);
      EXPECT_TRUE(same(got, want)) << c.in1 << "/" << c.in2;

      // Rate 136 with suffix 0x06 is SHA3-256's sponge (its 32-byte output), 0x1f SHAKE256's.
      crypto::Keccak h1 = crypto::Keccak::sha3_256();
      h1.absorb(in1);
      std::vector<std::uint8_t> want1(c.out1);
      h1.squeeze(want1);
      EXPECT_EQ(out1, want1) << c.in1;
      if (c.out2 != 0) {
        std::vector<std::uint8_t> want2(c.out2);
        crypto::shake256(want2, in2);
        EXPECT_EQ(out2, want2) << c.in2;
      }
    }
  }
}

}  // namespace
