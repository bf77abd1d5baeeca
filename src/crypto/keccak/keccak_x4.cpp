/*
 * Runs four Keccak states side by side, with word i of state j held in lanes[i][j], so that one
 * vector permutation advances all four. ShakeX4 handles four inputs of equal length: absorb_once
 * leaves the padded last block unpermuted, and squeeze_blocks permutes before each block it
 * writes, so absorbing must come first. sponge_x4 accepts jobs of differing lengths and suffixes,
 * working out for each when its input ends and its output is complete. Where vectors would not pay
 * off, it runs the jobs one after another through the single-state permutation.
 */
#include "crypto/keccak/keccak_x4.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/check.h"
#include "crypto/cpu_features.h"
#include "crypto/keccak/keccak.h"
#include "crypto/keccak/lane_bytes.h"
#include "crypto/wipe.h"

namespace vorl::crypto {
namespace detail {
// Defined in keccak_x4_avx2.cpp; only called when the CPU has AVX2.
void keccak_f1600_x4_avx2(KeccakX4State& state) noexcept;
// Defined in keccak_x4_avx512.cpp; only called when the CPU has AVX-512F and VL.
void keccak_f1600_x4_avx512vl(KeccakX4State& state) noexcept;
}  // namespace detail

namespace {

// Gathers each state's 25 words from the interleaved layout, permutes them alone and scatters them
// back, giving the same result as the vector versions.
void keccak_f1600_x4_scalar(KeccakX4State& state) noexcept {
  for (int j = 0; j < 4; ++j) {
    std::uint64_t one[25];
    for (int i = 0; i < 25; ++i) one[i] = state.lanes[i][j];
    keccak_f1600(one);
    for (int i = 0; i < 25; ++i) state.lanes[i][j] = one[i];
  }
}

using PermuteFn = void (*)(KeccakX4State&) noexcept;

PermuteFn select_permutation() noexcept {
#if defined(__x86_64__)
  // Widest first: a CPU that reaches the avx512 level also passes the avx2 test below, so the
  // reverse order would never pick this one.
  if (cpu_path_at_least(CpuPath::avx512)) return detail::keccak_f1600_x4_avx512vl;
#endif
#if defined(__x86_64__) || defined(__i386__)
  if (cpu_path_at_least(CpuPath::avx2)) return detail::keccak_f1600_x4_avx2;
#endif
  return keccak_f1600_x4_scalar;
}

using detail::load_le64;
using detail::store_le64;

// XORs n bytes into lane words word(0), word(1), ...: whole words at once, then the tail.
template <class Word>
void xor_in(Word word, const std::uint8_t* p, std::size_t n) noexcept {
  std::size_t b = 0;
  for (; b + 8 <= n; b += 8) word(b / 8) ^= load_le64(p + b);
  for (; b < n; ++b) word(b / 8) ^= static_cast<std::uint64_t>(p[b]) << (8 * (b % 8));
}

// Copies the first n bytes of lane words word(0), word(1), ... out to p.
template <class Word>
void copy_out(Word word, std::uint8_t* p, std::size_t n) noexcept {
  std::size_t b = 0;
  for (; b + 8 <= n; b += 8) store_le64(p + b, word(b / 8));
  for (; b < n; ++b) p[b] = static_cast<std::uint8_t>(word(b / 8) >> (8 * (b % 8)));
}

}  // namespace

void keccak_f1600_x4(KeccakX4State& state) noexcept {
  static const PermuteFn permute = select_permutation();
  permute(state);
}

ShakeX4::~ShakeX4() { secure_wipe(&state_, sizeof state_); }

void ShakeX4::absorb_once(const std::array<std::span<const std::uint8_t>, 4>& in) noexcept {
  const std::size_t len = in[0].size();
  VORL_ASSERT(in[1].size() == len && in[2].size() == len && in[3].size() == len);
  std::size_t off = 0;
  while (len - off >= rate_) {
    // Only full blocks are permuted here. Input that is an exact multiple of the rate leaves rest
    // == 0, and the padding then fills a block of its own.
    for (std::size_t i = 0; i < rate_ / 8; ++i)
      for (int j = 0; j < 4; ++j) state_.lanes[i][j] ^= load_le64(in[j].data() + off + 8 * i);
    keccak_f1600_x4(state_);
    off += rate_;
  }
  const std::size_t rest = len - off;
  for (int j = 0; j < 4; ++j) {
    xor_in([this, j](std::size_t i) -> std::uint64_t& { return state_.lanes[i][j]; }, in[j].data() + off, rest);
    // Each state gets the SHAKE suffix right after its data and 0x80 in the block's last byte.
    // When rest == rate_ - 1 the two share a byte, which XOR turns into 0x9f.
    state_.lanes[rest / 8][j] ^= std::uint64_t{0x1f} << (8 * (rest % 8));
    state_.lanes[(rate_ - 1) / 8][j] ^= std::uint64_t{0x80} << 56;
  }
}

void ShakeX4::squeeze_blocks(const std::array<std::span<std::uint8_t>, 4>& out) noexcept {
  const std::size_t len = out[0].size();
  VORL_ASSERT(len % rate_ == 0);
  VORL_ASSERT(out[1].size() == len && out[2].size() == len && out[3].size() == len);
  for (std::size_t off = 0; off + rate_ <= len; off += rate_) {
    // Permuting comes first because absorb_once leaves its last block pending; it also means a
    // later call continues the stream where the previous one stopped.
    keccak_f1600_x4(state_);
    for (std::size_t i = 0; i < rate_ / 8; ++i)
      for (int j = 0; j < 4; ++j) store_le64(out[j].data() + off + 8 * i, state_.lanes[i][j]);
  }
}

namespace {

// Block counts of one job: input blocks (the last one padded), and the
// permutation after which its output is complete.
struct JobShape {
  std::size_t in_blocks = 0, steps = 0;
};

JobShape shape_of(const SpongeJob& job, std::size_t rate) noexcept {
  // A job without output gets zero steps and is skipped, input included.
  if (job.out.empty()) return {};
  const std::size_t in_blocks = job.in.size() / rate + 1;
  // The permutation that takes in the last input block also yields the first output block, hence
  // the - 1. At rate 136, 136 input bytes make 2 input blocks (the second only padding), and 200
  // output bytes need 2 blocks, so steps = 2 + 2 - 1 = 3.
  return {in_blocks, in_blocks + (job.out.size() + rate - 1) / rate - 1};
}

// word(i) is lane word i of the job's state.
template <class Word>
void absorb_block(Word word, const SpongeJob& job, std::size_t rate, std::size_t t, std::size_t in_blocks) noexcept {
  const std::uint8_t* in = job.in.data() + t * rate;
  if (t + 1 < in_blocks) {
    for (std::size_t i = 0; i < rate / 8; ++i) word(i) ^= load_le64(in + 8 * i);
    return;
  }
  const std::size_t rest = job.in.size() - t * rate;
  xor_in(word, in, rest);
  word(rest / 8) ^= static_cast<std::uint64_t>(job.suffix) << (8 * (rest % 8));
  // The rate is a multiple of 8, so the block's last byte is the top byte of its word, which is
  // what the shift by 56 reaches.
  word((rate - 1) / 8) ^= std::uint64_t{0x80} << 56;
}

template <class Word>
void squeeze_block(Word word, const SpongeJob& job, std::size_t rate, std::size_t done) noexcept {
  // The last block may be partial; callers keep done below out.size(), as otherwise the
  // subtraction would wrap.
  copy_out(word, job.out.data() + done, std::min(rate, job.out.size() - done));
}

void sponge_one(std::size_t rate, const SpongeJob& job) noexcept {
  const JobShape sh = shape_of(job, rate);
  std::uint64_t s[25] = {};
  auto word = [&s](std::size_t i) -> std::uint64_t& { return s[i]; };
  for (std::size_t t = 0; t < sh.steps; ++t) {
    if (t < sh.in_blocks) absorb_block(word, job, rate, t, sh.in_blocks);
    keccak_f1600(s);
    if (t + 1 >= sh.in_blocks) squeeze_block(word, job, rate, (t + 1 - sh.in_blocks) * rate);
  }
  secure_wipe(s, sizeof s);
}

}  // namespace

void sponge_x4(std::size_t rate, const std::array<SpongeJob, 4>& jobs) noexcept {
  // Whole-word rates are needed by the rate / 8 loops, and a rate below 200 keeps every index
  // inside the 25 lanes.
  VORL_ASSERT(rate % 8 == 0 && rate < 200);
  for (const SpongeJob& job : jobs) VORL_ASSERT(job.prefix.empty() && !job.after_previous);
  const bool side_by_side = cpu_path_at_least(CpuPath::avx2);
  JobShape sh[4];
  std::size_t steps = 0;
  int active = 0;
  for (int j = 0; j < 4; ++j) {
    sh[j] = shape_of(jobs[j], rate);
    steps = std::max(steps, sh[j].steps);
    active += sh[j].steps > 0 ? 1 : 0;
  }
  // With fewer than two jobs producing output, a four-way permutation would mostly work on idle
  // lanes.
  if (!side_by_side || active < 2) {
    for (const auto& job : jobs) sponge_one(rate, job);
    return;
  }
  KeccakX4State st{};
  // All lanes step together until the longest job is done. A finished lane is still permuted, but
  // it neither absorbs nor writes any more.
  for (std::size_t t = 0; t < steps; ++t) {
    for (int j = 0; j < 4; ++j) {
      auto word = [&st, j](std::size_t i) -> std::uint64_t& { return st.lanes[i][j]; };
      if (t < sh[j].in_blocks) absorb_block(word, jobs[j], rate, t, sh[j].in_blocks);
    }
    keccak_f1600_x4(st);
    for (int j = 0; j < 4; ++j) {
      auto word = [&st, j](std::size_t i) -> std::uint64_t& { return st.lanes[i][j]; };
      // Output starts with the permutation of the job's last input block: for in_blocks = 2, step
      // 1 writes at offset 0 and step 2 at offset rate.
      if (t + 1 >= sh[j].in_blocks && t < sh[j].steps)
        squeeze_block(word, jobs[j], rate, (t + 1 - sh[j].in_blocks) * rate);
    }
  }
  secure_wipe(&st, sizeof st);
}

}  // namespace vorl::crypto
