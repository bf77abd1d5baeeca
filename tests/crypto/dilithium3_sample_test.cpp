// Seed expansion of Dilithium3: the mask vectors drawn four polynomials at a time across
// signing attempts are those of each attempt's own expansion; the mask decoder's two paths.
#include "crypto/dilithium/dilithium3_sample.h"

#include <array>
#include <cstdint>

#include <random>

#include <gtest/gtest.h>

#include "crypto/dilithium/dilithium3_packing.h"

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

}  // namespace
