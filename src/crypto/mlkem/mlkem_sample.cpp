/*
 * Expands seeds into the public matrix and the noise polynomials, running Keccak four lanes at a
 * time where it can. Matrix entries are filled by rejection sampling, which may need extra blocks,
 * and are switched to internal order only once complete. gen_matrix handles the nine entries as 4
 * + 4 + 1, while gen_matrix_with hands them to a lane scheduler together with unrelated hash jobs.
 * Noise needs one fixed-size block per polynomial and its buffers are wiped.
 */
#include "crypto/mlkem/mlkem_sample.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "crypto/keccak/keccak.h"
#include "crypto/keccak/keccak_x4.h"
#include "crypto/keccak/keccak_x4_schedule.h"
#include "crypto/mlkem/mlkem_kernels.h"
#include "crypto/mlkem/mlkem_ntt.h"
#include "crypto/wipe.h"

namespace vorl::mlkem768::detail {
namespace {

// A multiple of 3, so no three-byte group straddles two blocks and each block can be sampled
// separately.
constexpr std::size_t kShake128Rate = 168;
// Three blocks give 504 bytes, 336 candidates: enough for 256 coefficients
// except with small probability, when more blocks follow one at a time.
constexpr std::size_t kMatrixBlocks = 3;

struct Entry {
  int row, col;
};

// Row-major order; gen_matrix takes entries 0..3, 4..7 and 8 from it by position.
constexpr Entry kEntries[9] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};

void seed_of(std::uint8_t seed[34], const std::uint8_t rho[32], Entry e, bool transposed) {
  for (int i = 0; i < 32; ++i) seed[i] = rho[i];
  // The two index bytes swap with the flag: entry {0, 2} appends 2, 0 for the plain matrix and 0,
  // 2 for the transposed one.
  seed[32] = static_cast<std::uint8_t>(transposed ? e.row : e.col);
  seed[33] = static_cast<std::uint8_t>(transposed ? e.col : e.row);
}

void sample_four(PolyMat& a, const std::uint8_t rho[32], const Entry* e, bool transposed) {
  std::uint8_t seeds[4][34];
  for (int j = 0; j < 4; ++j) seed_of(seeds[j], rho, e[j], transposed);
  crypto::ShakeX4 xof = crypto::ShakeX4::shake128();
  xof.absorb_once({std::span<const std::uint8_t>(seeds[0]), std::span<const std::uint8_t>(seeds[1]),
                   std::span<const std::uint8_t>(seeds[2]), std::span<const std::uint8_t>(seeds[3])});
  alignas(32) std::uint8_t buf[4][kMatrixBlocks * kShake128Rate];
  xof.squeeze_blocks({std::span(buf[0]), std::span(buf[1]), std::span(buf[2]), std::span(buf[3])});
  int filled[4];
  for (int j = 0; j < 4; ++j) filled[j] = rej_uniform(a[e[j].row][e[j].col], 0, buf[j], sizeof buf[j]);
  // The lanes share one permutation, so all four squeeze until the slowest is full. A lane already
  // at 256 has no room left, and its extra bytes are dropped.
  while (filled[0] < kN || filled[1] < kN || filled[2] < kN || filled[3] < kN) {
    xof.squeeze_blocks({std::span(buf[0]).first(kShake128Rate), std::span(buf[1]).first(kShake128Rate),
                        std::span(buf[2]).first(kShake128Rate), std::span(buf[3]).first(kShake128Rate)});
    for (int j = 0; j < 4; ++j) filled[j] = rej_uniform(a[e[j].row][e[j].col], filled[j], buf[j], kShake128Rate);
  }
  // Must wait until every lane is full, since rej_uniform appends by position in standard order.
  for (int j = 0; j < 4; ++j) to_internal_order(a[e[j].row][e[j].col]);
}

void sample_one(PolyMat& a, const std::uint8_t rho[32], Entry e, bool transposed) {
  std::uint8_t seed[34];
  seed_of(seed, rho, e, transposed);
  crypto::Keccak xof = crypto::Keccak::shake128();
  xof.absorb(seed);
  std::uint8_t buf[kMatrixBlocks * kShake128Rate];
  xof.squeeze(buf);
  Poly& p = a[e.row][e.col];
  int filled = rej_uniform(p, 0, buf, sizeof buf);
  while (filled < kN) {
    xof.squeeze(std::span(buf).first(kShake128Rate));
    filled = rej_uniform(p, filled, buf, kShake128Rate);
  }
  to_internal_order(p);
}

}  // namespace

int rej_uniform(Poly& out, int filled, const std::uint8_t* buf, std::size_t len) noexcept {
  return active_kernels().rej_uniform(out, filled, buf, len);
}

void gen_matrix(PolyMat& a, const std::uint8_t rho[32], bool transposed) noexcept {
  sample_four(a, rho, kEntries, transposed);
  sample_four(a, rho, kEntries + 4, transposed);
  sample_one(a, rho, kEntries[8], transposed);
}

namespace {

// The matrix entries as streams of the shared four-lane scheduler: an entry's first
// kMatrixBlocks blocks are gathered and sampled in one run of the sampler, as gen_matrix
// does; later blocks one by one.
struct MatrixStreams {
  static constexpr int kStreams = 9;
  static constexpr std::size_t kFirstBlocks = kMatrixBlocks;
  static constexpr std::size_t kSeedBytes = 34;

  MatrixStreams(PolyMat& a_, const std::uint8_t* rho_, bool transposed_) noexcept
      : a(a_), rho(rho_), transposed(transposed_) {}

  PolyMat& a;
  const std::uint8_t* rho;
  bool transposed;
  int filled[4] = {};
  alignas(32) std::uint8_t block[4][kMatrixBlocks * kShake128Rate];  // not cleared: public

  void seed(int e, std::uint8_t* out) const noexcept { seed_of(out, rho, kEntries[e], transposed); }
  std::uint8_t* block_out(int j, int blocks) noexcept {
    // A block count of zero marks a new entry in this lane, so the previous entry's count is
    // dropped.
    if (blocks == 0) filled[j] = 0;
    // Blocks 0, 1 and 2 go to offsets 0, 168 and 336; later ones reuse offset 0.
    return block[j] + (static_cast<std::size_t>(blocks) < kMatrixBlocks ? blocks * kShake128Rate : 0);
  }
  // Here blocks includes the block just written. The first call for an entry must come at 3, when
  // all 504 bytes are consumed; from 4 on, only the 168 bytes at the start are new. Returns true
  // once the entry is complete and reordered, false when it needs another block.
  bool take(int j, int e, int blocks) noexcept {
    Poly& p = a[kEntries[e].row][kEntries[e].col];
    const std::size_t len = static_cast<std::size_t>(blocks) == kMatrixBlocks ? sizeof block[j] : kShake128Rate;
    filled[j] = rej_uniform(p, filled[j], block[j], len);
    if (filled[j] < kN) return false;
    to_internal_order(p);
    return true;
  }
};

}  // namespace

void gen_matrix_with(PolyMat& a, const std::uint8_t rho[32], bool transposed,
                     std::span<const crypto::SpongeJob> side) noexcept {
  MatrixStreams streams(a, rho, transposed);
  crypto::detail::run_lanes_x4(side, streams);
}

void cbd2(Poly& p, const std::uint8_t buf[128]) noexcept { active_kernels().cbd2(p, buf); }

void sample_noise(Poly* out, std::size_t count, const std::uint8_t seed[32], std::uint8_t nonce0) noexcept {
  constexpr std::size_t kPrfBytes = 128;  // 64 * eta, within one SHAKE256 block
  alignas(32) std::uint8_t inputs[4][33];
  alignas(32) std::uint8_t buf[4][136];
  std::size_t done = 0;
  // n never exceeds what is left, so the unsigned difference cannot wrap, and a count of zero
  // skips both loops.
  while (count - done >= 2) {
        // Four lanes at once; even with two left this beats two scalar
        // permutations, so only a last single polynomial goes alone.
    const std::size_t n = std::min<std::size_t>(4, count - done);
    // All four lanes are filled even when n is smaller. With the count of 7 used by pke_encrypt,
    // the second round has n = 3, and its fourth lane is computed and ignored.
    for (int j = 0; j < 4; ++j) {
      for (int i = 0; i < 32; ++i) inputs[j][i] = seed[i];
      inputs[j][32] = static_cast<std::uint8_t>(nonce0 + done + static_cast<std::size_t>(j));
    }
    crypto::ShakeX4 prf = crypto::ShakeX4::shake256();
    prf.absorb_once({std::span<const std::uint8_t>(inputs[0]), std::span<const std::uint8_t>(inputs[1]),
                     std::span<const std::uint8_t>(inputs[2]), std::span<const std::uint8_t>(inputs[3])});
    // Squeezes whole 136-byte SHAKE256 blocks, of which cbd2 reads the first 128: four bits for
    // each of 256 coefficients.
    prf.squeeze_blocks({std::span(buf[0]), std::span(buf[1]), std::span(buf[2]), std::span(buf[3])});
    for (std::size_t j = 0; j < n; ++j) cbd2(out[done + j], buf[j]);
    done += n;
  }
  // Runs at most once, for a single leftover polynomial, as with a count of 5.
  for (; done < count; ++done) {
    for (int i = 0; i < 32; ++i) inputs[0][i] = seed[i];
    inputs[0][32] = static_cast<std::uint8_t>(nonce0 + done);
    crypto::shake256(std::span(buf[0]).first(kPrfBytes), std::span<const std::uint8_t>(inputs[0]));
    cbd2(out[done], buf[0]);
  }
  // inputs holds copies of the seed and buf the raw noise bits. Both are reused by each round, so
  // one wipe at the end covers them.
  vorl::crypto::secure_wipe(inputs, sizeof inputs);
  vorl::crypto::secure_wipe(buf, sizeof buf);
}

}  // namespace vorl::mlkem768::detail
