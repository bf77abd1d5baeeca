// The four-way sponge equals four scalar sponges, on whichever permutation
// this CPU selects, and the AVX2 and AVX-512VL permutations equal the scalar one.
#include "crypto/keccak/keccak_x4.h"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/keccak/keccak.h"
#include "support/pattern.h"

namespace vorl::crypto::detail {
// Declaring the vector permutations here lets the test call each one directly instead of only the
// one the dispatcher picks. Namespace and parameter type must match the definitions, or the test
// will not link.
void keccak_f1600_x4_avx2(KeccakX4State& state) noexcept;
void keccak_f1600_x4_avx512vl(KeccakX4State& state) noexcept;
}  // namespace vorl::crypto::detail

namespace {

using vorl::crypto::ShakeX4;
using vorl::test::pattern;

// The four-way state is indexed lane first and then state, the reverse of the scalar arrays, so
// each comparison swaps the indices.
TEST(KeccakX4, PermutationMatchesScalar) {
  vorl::crypto::KeccakX4State x4{};
  std::uint64_t one[4][25];
  // The factor varies with both lane and state: lane 0 is the constant times 3 in state 0 and
  // times 4 in state 1. A mix-up between states therefore changes the result. The product wraps
  // modulo 2^64, which is well defined for unsigned values.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 25; ++i) one[j][i] = x4.lanes[i][j] = 0x9e3779b97f4a7c15ULL * (i + 1) * (j + 3);
#if defined(__x86_64__) || defined(__i386__)
  // The permutations work in place, so these copies must be taken before the first one runs.
  vorl::crypto::KeccakX4State avx = x4;
  vorl::crypto::KeccakX4State avx512 = x4;
#endif
  vorl::crypto::keccak_f1600_x4(x4);
  for (int j = 0; j < 4; ++j) vorl::crypto::keccak_f1600(one[j]);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 25; ++i) ASSERT_EQ(x4.lanes[i][j], one[j][i]) << i << "," << j;
#if defined(__x86_64__) || defined(__i386__)
  // Running these instructions on a CPU without them would kill the test program, so each direct
  // call sits behind its own feature check.
  if (__builtin_cpu_supports("avx2")) {
    vorl::crypto::detail::keccak_f1600_x4_avx2(avx);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 25; ++i) ASSERT_EQ(avx.lanes[i][j], one[j][i]) << i << "," << j;
  }
#endif
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")) {
    vorl::crypto::detail::keccak_f1600_x4_avx512vl(avx512);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 25; ++i) ASSERT_EQ(avx512.lanes[i][j], one[j][i]) << i << "," << j;
  }
#endif
}

TEST(KeccakX4, ShakeMatchesScalarAcrossLengths) {
  for (std::size_t n : {0, 1, 33, 34, 135, 136, 137, 167, 168, 169, 400}) {
    std::array<std::vector<std::uint8_t>, 4> in;
    // Each lane gets a different second argument, so that outputs landing in the wrong lane can
    // show up. All four inputs have the same length, and only their contents are meant to differ.
    for (int j = 0; j < 4; ++j) in[j] = pattern(n, static_cast<std::uint32_t>(n * 4 + j));
    for (const bool is128 : {true, false}) {
      ShakeX4 x = is128 ? ShakeX4::shake128() : ShakeX4::shake256();
      // Output is drawn in whole blocks, so the buffers are sized from the rate: three blocks are
      // 504 bytes for SHAKE128 and 408 for SHAKE256.
      const std::size_t rate = x.rate();
      x.absorb_once({in[0], in[1], in[2], in[3]});
      std::array<std::vector<std::uint8_t>, 4> out;
      for (auto& o : out) o.resize(3 * rate);
            // Two blocks, then one more: squeezing continues the stream.
      x.squeeze_blocks({std::span(out[0]).first(2 * rate), std::span(out[1]).first(2 * rate),
                        std::span(out[2]).first(2 * rate), std::span(out[3]).first(2 * rate)});
      // If this call restarted the stream, the third block would repeat the first and differ from
      // the one-shot output below.
      x.squeeze_blocks({std::span(out[0]).subspan(2 * rate), std::span(out[1]).subspan(2 * rate),
                        std::span(out[2]).subspan(2 * rate), std::span(out[3]).subspan(2 * rate)});
      for (int j = 0; j < 4; ++j) {
        std::vector<std::uint8_t> want(3 * rate);
        if (is128) {
          vorl::crypto::shake128(want, in[j]);
        } else {
          vorl::crypto::shake256(want, in[j]);
        }
        EXPECT_EQ(out[j], want) << "n=" << n << " lane " << j << (is128 ? " shake128" : " shake256");
      }
    }
  }
}

// Jobs of different lengths and functions in one call: each lane gives what
// the one-at-a-time sponge gives (lengths straddling block boundaries, idle lanes).
TEST(KeccakX4, SpongeJobsMatchScalar) {
  const std::size_t in_lens[] = {0, 1, 135, 136, 137, 1120, 1184};
  const std::size_t out_lens[] = {32, 136, 137, 300};
  for (std::size_t a = 0; a < std::size(in_lens); ++a) {
    const auto in0 = pattern(in_lens[a], static_cast<std::uint32_t>(a));
    // Stepping by 3 pairs unlike lengths: case 0 joins 0 with 136 bytes, and case 5 wraps round to
    // join 1120 with 1. The lanes thus finish absorbing after different numbers of permutations.
    const auto in1 = pattern(in_lens[(a + 3) % std::size(in_lens)], static_cast<std::uint32_t>(a + 50));
    const std::size_t n0 = out_lens[a % std::size(out_lens)], n1 = out_lens[(a + 1) % std::size(out_lens)];
    std::vector<std::uint8_t> sha(32), shake(n0), shake2(n1);
    // All four lanes share one rate, which works because SHA3-256 and SHAKE256 both use 136. The
    // last field, 0x06 or 0x1f, selects between them. The default job leaves lane 1 idle, and in0
    // feeds two lanes that differ in function.
    vorl::crypto::sponge_x4(136,
                            {vorl::crypto::SpongeJob{in0, sha, 0x06}, vorl::crypto::SpongeJob{},
                             vorl::crypto::SpongeJob{in1, shake, 0x1f}, vorl::crypto::SpongeJob{in0, shake2, 0x1f}});
    const auto want_sha = vorl::crypto::sha3_256(in0);
    EXPECT_EQ(sha, std::vector<std::uint8_t>(want_sha.begin(), want_sha.end())) << "case " << a;
    std::vector<std::uint8_t> want(n0), want2(n1);
    // Lane 2 hashed in1 and lane 3 hashed in0, so the references take the inputs in that order.
    vorl::crypto::shake256(want, in1);
    vorl::crypto::shake256(want2, in0);
    EXPECT_EQ(shake, want) << "case " << a;
    EXPECT_EQ(shake2, want2) << "case " << a;
  }
}

}  // namespace
