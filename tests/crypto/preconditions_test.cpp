// The crypto kernels' written preconditions stop the process when broken, in every build
// (span sizes, side jobs of the four-lane scheduler), rather than read or write out of bounds.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/dilithium/dilithium3_sample.h"
#include "crypto/keccak/keccak.h"
#include "crypto/keccak/keccak_x4.h"
#include "crypto/mlkem/mlkem_sample.h"

namespace {

using vorl::crypto::ShakeX4;
using vorl::crypto::SpongeJob;

class CryptoPreconditionDeathTest : public ::testing::Test {
 protected:
  // In this style the child process starts the test program again and runs the test up to the
  // death statement, instead of continuing from a bare fork. Statements before an EXPECT_DEATH are
  // therefore run in the child too.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CryptoPreconditionDeathTest, FourWayAbsorbTakesEqualLengths) {
  std::array<std::uint8_t, 40> a{}, b{};
  auto run = [&](std::size_t second) {
    ShakeX4 x = ShakeX4::shake128();
    x.absorb_once({std::span<const std::uint8_t>(a), std::span<const std::uint8_t>(b).first(second),
                   std::span<const std::uint8_t>(a), std::span<const std::uint8_t>(a)});
  };
  // The valid call comes first and must return, so the death below can be put down to the one
  // shorter lane.
  run(40);
  EXPECT_DEATH(run(39), "check `in\\[1\\]\\.size\\(\\) == len");
}

TEST_F(CryptoPreconditionDeathTest, FourWaySqueezeTakesEqualWholeBlocks) {
  // The buffers hold two full blocks, so the lengths tried below all lie within them.
  std::array<std::uint8_t, 2 * 168> a{}, b{};
  auto run = [&](std::size_t first, std::size_t second) {
    ShakeX4 x = ShakeX4::shake128();
    x.absorb_once({std::span<const std::uint8_t>(), {}, {}, {}});
    x.squeeze_blocks(
        {std::span(a).first(first), std::span(b).first(second), std::span(a).first(first), std::span(a).first(first)});
  };
  run(168, 168);
  EXPECT_DEATH(run(168, 2 * 168), "check `out\\[1\\]\\.size\\(\\) == len");
  // The lengths agree here but 100 is not a multiple of the 168-byte rate, so the first check
  // passes and the second one stops the process.
  EXPECT_DEATH(run(100, 100), "check `len % rate_ == 0' failed");
}

TEST_F(CryptoPreconditionDeathTest, SpongeX4TakesNoPrefixNorOrder) {
  std::array<std::uint8_t, 8> in{}, out{};
  const SpongeJob plain{in, out, 0x1f};
  vorl::crypto::sponge_x4(136, {plain, plain, plain, plain});
  // Each bad job differs from the accepted one in a single field and sits in the second lane, so
  // checking the first lane alone would not be enough.
  SpongeJob prefixed = plain;
  prefixed.prefix = in;
  EXPECT_DEATH(vorl::crypto::sponge_x4(136, {plain, prefixed, plain, plain}), "job\\.prefix\\.empty\\(\\)");
  SpongeJob ordered = plain;
  ordered.after_previous = true;
  EXPECT_DEATH(vorl::crypto::sponge_x4(136, {plain, ordered, plain, plain}), "after_previous");
}

TEST_F(CryptoPreconditionDeathTest, AbsorbAfterSqueezeIsCaughtInCheckedBuilds) {
  std::array<std::uint8_t, 4> in{1, 2, 3, 4};
  std::array<std::uint8_t, 32> first{}, second{};
  auto run = [&] {
    vorl::crypto::Keccak k = vorl::crypto::Keccak::shake256();
    k.squeeze(first);
    k.absorb(in);
    k.squeeze(second);
  };
#ifdef NDEBUG
  run();  // the data is ignored: the stream goes on as if it had not been given
  vorl::crypto::Keccak k = vorl::crypto::Keccak::shake256();
  std::array<std::uint8_t, 64> both{};
  k.squeeze(both);
  // first took bytes 0 to 31 of the stream, so second must equal bytes 32 to 63 of an untouched
  // sponge with empty input.
  EXPECT_EQ(std::vector(both.begin() + 32, both.end()), std::vector(second.begin(), second.end()));
#else
  EXPECT_DEATH(run(), "absorb after squeeze");
#endif
}

TEST_F(CryptoPreconditionDeathTest, LaneSchedulerTakesAtMost32JobsTheFirstUnordered) {
  namespace mk = vorl::mlkem768::detail;
  std::array<std::uint8_t, 32> rho{};
  std::array<std::uint8_t, 8> in{}, out{};
  mk::PolyMat a;
  // Exactly 32 jobs must be accepted; the copy added afterwards makes 33.
  std::vector<SpongeJob> jobs(32, SpongeJob{in, out, 0x1f});
  mk::gen_matrix_with(a, rho.data(), false, jobs);
  jobs.push_back(jobs.back());
  EXPECT_DEATH(mk::gen_matrix_with(a, rho.data(), false, jobs), "side\\.size\\(\\) <= kMaxSideJobs");
  // Brings the count back under the limit, so only the ordering check can fire. The first job has
  // no earlier one to wait for.
  jobs.resize(2);
  jobs[0].after_previous = true;
  EXPECT_DEATH(mk::gen_matrix_with(a, rho.data(), false, jobs), "!side\\[0\\]\\.after_previous");
}

TEST_F(CryptoPreconditionDeathTest, DilithiumMatrixTakesAtMostFourSideJobs) {
  namespace dl = vorl::dilithium3::detail;
  std::array<std::uint8_t, dl::kSeedBytes> rho{};
  std::array<std::uint8_t, 8> in{}, out{};
  dl::Matrix a;
  // Four jobs are the most that this scheduler takes, so the call must return; the fifth one stops
  // it.
  std::vector<dl::Shake256Job> jobs(4, dl::Shake256Job{{}, in, out});
  dl::expand_matrix_with(a, rho, jobs);
  jobs.push_back(jobs.back());
  EXPECT_DEATH(dl::expand_matrix_with(a, rho, jobs), "side\\.size\\(\\) <= kMaxJobs");
}

}  // namespace
