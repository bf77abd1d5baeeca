// Internal: the one four-lane scheduler of the lattice schemes. A matrix expansion is many
// SHAKE128 streams, each read until a rejection sampler has its 256 coefficients; a key
// operation also needs a few one-shot hashes of rate 136 (SHA3-256, SHAKE256) beside it. Run
// apart, the hashes cost scalar permutations and the last stream a lone sponge; here the four
// lanes of one permutation take the hashes first, then the streams one after another, each lane
// starting its next task as soon as its current one is done. The bytes are those of running
// every sponge alone. Which work a step does depends on lengths and the streams only, so a
// public stream (the matrix) leaves hashed secrets' timing alone.
#ifndef VORL_CRYPTO_KECCAK_X4_SCHEDULE_H
#define VORL_CRYPTO_KECCAK_X4_SCHEDULE_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/check.h"
#include "crypto/keccak/keccak_x4.h"
#include "crypto/keccak/lane_bytes.h"
#include "crypto/wipe.h"

namespace vorl::crypto::detail {

inline constexpr std::size_t kSideJobRate = 136;
inline constexpr std::size_t kStreamRate = 168;
// Side jobs a run can take: the started and done sets are bit masks.
inline constexpr std::size_t kMaxSideJobs = 32;

// XORs n bytes into lane j from word 0: whole words at once, then the tail.
inline void xor_into_lane(KeccakX4State& st, int j, const std::uint8_t* p, std::size_t n) noexcept {
  std::size_t b = 0;
  for (; b + 8 <= n; b += 8) st.lanes[b / 8][j] ^= load_le64(p + b);
  for (; b < n; ++b) st.lanes[b / 8][j] ^= static_cast<std::uint64_t>(p[b]) << (8 * (b % 8));
}

// The padding after n message bytes: suffix (domain bits and the first padding bit), 0x80 in
// the rate's last byte.
inline void pad_lane(KeccakX4State& st, int j, std::size_t n, std::uint8_t suffix, std::size_t rate) noexcept {
  st.lanes[n / 8][j] ^= static_cast<std::uint64_t>(suffix) << (8 * (n % 8));
  st.lanes[(rate - 1) / 8][j] ^= std::uint64_t{0x80} << 56;
}

// The first n bytes of lane j.
inline void copy_lane_out(const KeccakX4State& st, int j, std::uint8_t* out, std::size_t n) noexcept {
  std::size_t b = 0;
  for (; b + 8 <= n; b += 8) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out + b, &st.lanes[b / 8][j], 8);
    } else {
      store_le64(out + b, st.lanes[b / 8][j]);
    }
  }
  for (; b < n; ++b) out[b] = static_cast<std::uint8_t>(st.lanes[b / 8][j] >> (8 * (b % 8)));
}

// Runs the side jobs (rate 136; a job absorbs prefix || in; one with after_previous starts once
// the job before it is done) and Streams::kStreams SHAKE128 streams in the four lanes of
// keccak_f1600_x4. Streams is the scheme's sampler:
//   static constexpr int kStreams;               how many streams
//   static constexpr std::size_t kFirstBlocks;   blocks gathered before the first take
//   static constexpr std::size_t kSeedBytes;     a stream's input length (below 168)
//   void seed(int e, std::uint8_t* out);         writes stream e's input
//   std::uint8_t* block_out(int j, int blocks);  where lane j's next block goes, `blocks` taken
//                                                before it (0: the lane's stream starts afresh)
//   bool take(int j, int e, int blocks);         once blocks >= kFirstBlocks: samples what lane j
//                                                holds for stream e; true when e is complete
// At most kMaxSideJobs side jobs, the first not after_previous (checked in every build).
template <class Streams>
void run_lanes_x4(std::span<const SpongeJob> side, Streams& streams) noexcept {
  constexpr int kLanes = 4;
  constexpr std::size_t kRate = kSideJobRate;
  static_assert(Streams::kSeedBytes < kStreamRate);
  VORL_ASSERT(side.size() <= kMaxSideJobs);
  VORL_ASSERT(side.empty() || !side[0].after_previous);
  const int jobs = static_cast<int>(side.size());
  struct Lane {
    int task = -1;  // -1 idle; below jobs a side job; else stream task - jobs
    std::size_t step = 0;  // permutations done for this task
    std::size_t in_blocks = 0;
  };
  Lane lanes[kLanes];
  std::uint32_t started = 0, done = 0;
  int next_stream = 0;
  KeccakX4State st{};
  // A side block that straddles prefix and in is gathered here first.
  alignas(32) std::uint8_t gather[kRate];

  auto start = [&](int j) {
    for (auto& w : st.lanes) w[j] = 0;
    lanes[j] = Lane{};
    for (int k = 0; k < jobs; ++k) {
      const std::uint32_t bit = std::uint32_t{1} << k;
      if ((started & bit) || (side[k].after_previous && (k == 0 || !(done & (bit >> 1))))) continue;
      started |= bit;
      lanes[j].task = k;
      lanes[j].in_blocks = (side[k].prefix.size() + side[k].in.size()) / kRate + 1;
      return;
    }
    if (next_stream == Streams::kStreams) return;
    const int e = next_stream++;
    lanes[j].task = jobs + e;
    std::uint8_t seed[Streams::kSeedBytes];
    streams.seed(e, seed);
    xor_into_lane(st, j, seed, sizeof seed);
    pad_lane(st, j, sizeof seed, 0x1f, kStreamRate);
  };
  // Absorbs block t of a side job's prefix || in (and pads after its last).
  auto absorb_side = [&](int j, const SpongeJob& job, std::size_t t, bool last) {
    const std::size_t p = job.prefix.size();
    const std::size_t begin = t * kRate;
    const std::size_t end = std::min(begin + kRate, p + job.in.size());
    const std::size_t n = end - begin;
    const std::uint8_t* from;
    if (end <= p) {
      from = job.prefix.data() + begin;
    } else if (begin >= p) {
      from = job.in.data() + (begin - p);
    } else {
      std::memcpy(gather, job.prefix.data() + begin, p - begin);
      std::memcpy(gather + (p - begin), job.in.data(), end - p);
      from = gather;
    }
    if (!last) {
      for (std::size_t i = 0; i < kRate / 8; ++i) st.lanes[i][j] ^= load_le64(from + 8 * i);
    } else {
      xor_into_lane(st, j, from, n);
      pad_lane(st, j, n, job.suffix, kRate);
    }
  };

  for (int j = 0; j < kLanes; ++j) start(j);
  while (true) {
    bool busy = false;
    for (int j = 0; j < kLanes; ++j) {
      const Lane& l = lanes[j];
      if (l.task < 0) continue;
      busy = true;
      if (l.task < jobs && l.step < l.in_blocks) absorb_side(j, side[l.task], l.step, l.step + 1 == l.in_blocks);
    }
    if (!busy) break;
    keccak_f1600_x4(st);
    // Every stream lane's block out first, then the sampling: the sampler's wide loads then find
    // the narrow stores done instead of waiting for them.
    for (int j = 0; j < kLanes; ++j) {
      if (lanes[j].task < jobs) continue;
      copy_lane_out(st, j, streams.block_out(j, static_cast<int>(lanes[j].step)), kStreamRate);
    }
    for (int j = 0; j < kLanes; ++j) {
      Lane& l = lanes[j];
      if (l.task < 0) continue;
      ++l.step;
      if (l.task < jobs) {
        const SpongeJob& job = side[l.task];
        if (l.step < l.in_blocks) continue;
        const std::size_t out_done = (l.step - l.in_blocks) * kRate;
        const std::size_t n = std::min(kRate, job.out.size() - out_done);
        copy_lane_out(st, j, job.out.data() + out_done, n);
        if (out_done + n == job.out.size()) {
          done |= std::uint32_t{1} << l.task;
          start(j);
        }
      } else {
        if (l.step < Streams::kFirstBlocks) continue;
        if (streams.take(j, l.task - jobs, static_cast<int>(l.step))) start(j);
      }
    }
  }
  // The lanes and the gathered block may still hold side-job bytes (secret seeds in key
  // generation).
  secure_wipe(&st, sizeof st);
  secure_wipe(gather, sizeof gather);
}

}  // namespace vorl::crypto::detail

#endif  // VORL_CRYPTO_KECCAK_X4_SCHEDULE_H
