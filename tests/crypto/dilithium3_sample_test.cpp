// Seed expansion of Dilithium3: the mask vectors drawn four polynomials at a time across
// signing attempts are those of each attempt's own expansion; the mask decoder's two paths.
#include "crypto/dilithium/dilithium3_sample.h"

#include <array>
#include <cstdint>
#include <vector>

#include <random>

#include <gtest/gtest.h>

#include "crypto/dilithium/dilithium3_packing.h"
#include "crypto/keccak/keccak.h"

namespace {

using namespace vorl::dilithium3::detail;

TEST(Dilithium3Sample, MaskSamplerGivesEachAttemptsExpansion) {
  std::array<std::uint8_t, kCrhBytes> seed;
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(7 * i + 1);
  MaskSampler sampler(seed);
  // Nine attempts: every offset of an attempt's five polynomials within the runs of four.
  for (std::uint16_t kappa = 0; kappa < 9; ++kappa) {
    PolyVecL want, got;
    expand_mask(want, seed, kappa);
    sampler.next(got);
    for (int i = 0; i < kL; ++i) {
      for (int j = 0; j < kN; ++j) ASSERT_EQ(got[i].c[j], want[i].c[j]) << "kappa " << kappa << " poly " << i;
    }
  }
}

// The 20-bit decoder of masks and signatures (AVX2 where the CPU has it) against the portable
// one, on random bytes and on all-zero and all-one fields.
TEST(Dilithium3Sample, MaskDecoderMatchesPortable) {
  std::mt19937 rng(5);
  for (int round = 0; round < 6; ++round) {
    std::array<std::uint8_t, kPolyZBytes> bytes;
    for (auto& b : bytes) b = round == 0 ? 0x00 : round == 1 ? 0xFF : static_cast<std::uint8_t>(rng());
    Poly fast, slow;
    unpack_z(fast, bytes);
    unpack_z_portable(slow, bytes);
    for (int j = 0; j < kN; ++j) ASSERT_EQ(fast.c[j], slow.c[j]) << "round " << round << " coefficient " << j;
  }
}

// The matrix expanded with message hashes in its four-way permutations is the matrix and the
// hashes computed apart: inputs split between prefix and message around block edges, outputs
// of several blocks, and a hash whose prefix is the previous hash's output.
TEST(Dilithium3Sample, MatrixWithSideHashesMatchesApart) {
  const std::size_t lengths[][2] = {{0, 0}, {64, 72}, {64, 5000}, {0, 1952}, {135, 1}, {136, 136}, {137, 271}};
  for (const auto& len : lengths) {
    std::array<std::uint8_t, kSeedBytes> rho;
    for (std::size_t i = 0; i < rho.size(); ++i) rho[i] = static_cast<std::uint8_t>(len[0] + len[1] + 3 * i);
    Matrix want, got;
    expand_matrix(want, rho);

    std::vector<std::uint8_t> prefix(len[0]), msg(len[1]);
    for (std::size_t i = 0; i < prefix.size(); ++i) prefix[i] = static_cast<std::uint8_t>(5 * i + 1);
    for (std::size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<std::uint8_t>(7 * i + 2);
    std::vector<std::uint8_t> first(300), second(64);
    const Shake256Job jobs[2] = {{prefix, msg, first}, {first, msg, second, /*after_previous=*/true}};
    expand_matrix_with(got, rho, jobs);
    for (int i = 0; i < kK; ++i)
      for (int j = 0; j < kL; ++j)
        for (int c = 0; c < kN; ++c) ASSERT_EQ(got[i][j].c[c], want[i][j].c[c]) << len[0] << "/" << len[1];

    vorl::crypto::Keccak h = vorl::crypto::Keccak::shake256();
    h.absorb(prefix);
    h.absorb(msg);
    std::vector<std::uint8_t> want_first(300);
    h.squeeze(want_first);
    EXPECT_EQ(first, want_first) << len[0] << "/" << len[1];
    vorl::crypto::Keccak h2 = vorl::crypto::Keccak::shake256();
    h2.absorb(want_first);
    h2.absorb(msg);
    std::vector<std::uint8_t> want_second(64);
    h2.squeeze(want_second);
    EXPECT_EQ(second, want_second) << len[0] << "/" << len[1];
  }
}

}  // namespace
