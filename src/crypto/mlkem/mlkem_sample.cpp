/*
 * Turns Keccak output into polynomials: SHAKE128 streams seeded by rho become the nine matrix
 * entries, and SHAKE256 output becomes noise. On the matrix path, blocks are squeezed and passed
 * to rej_uniform until an entry has 256 coefficients, and only then is it put in internal order.
 * gen_matrix does this in fixed groups of four, four and one. gen_matrix_with runs a small
 * scheduler instead, where a Keccak lane that finishes its task takes the next one while the other
 * lanes carry on. The noise path needs a fixed amount of output per polynomial, so it has no such
 * loop.
 */
#include "crypto/mlkem/mlkem_sample.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "crypto/keccak/keccak.h"
#include "crypto/keccak/keccak_x4.h"
#include "crypto/mlkem/mlkem_kernels.h"
#include "crypto/mlkem/mlkem_ntt.h"
#include "crypto/keccak/lane_bytes.h"
#include "crypto/wipe.h"

namespace vorl::mlkem768::detail {
namespace {

// A multiple of 3, so a block holds 56 whole groups, or 112 candidates, and no group straddles two
// blocks. That lets later blocks be sampled on their own with no bytes carried over.
constexpr std::size_t kShake128Rate = 168;
// Three blocks give 504 bytes, 336 candidates: enough for 256 coefficients
// except with small probability, when more blocks follow one at a time.
constexpr std::size_t kMatrixBlocks = 3;

struct Entry {
    int row, col;
};

// Builds rho followed by two index bytes, column first unless transposed. Entry {0, 1} ends in 1,
// 0 for the plain matrix and in 0, 1 for the transpose. The result is stored at [row][col] either
// way, so only the seed changes.
void seed_of(std::uint8_t seed[34], const std::uint8_t rho[32], Entry e, bool transposed) {
    for (int i = 0; i < 32; ++i) seed[i] = rho[i];
    seed[32] = static_cast<std::uint8_t>(transposed ? e.row : e.col);
    seed[33] = static_cast<std::uint8_t>(transposed ? e.col : e.row);
}

// Samples the four entries e[0..3] in lockstep, one Keccak lane each, so e must point to at least
// four.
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
    // One short lane keeps all four going. A lane that is already full is squeezed and sampled
    // again with filled at 256, which leaves it an empty range to fill.
    while (filled[0] < kN || filled[1] < kN || filled[2] < kN || filled[3] < kN) {
        xof.squeeze_blocks({std::span(buf[0]).first(kShake128Rate), std::span(buf[1]).first(kShake128Rate),
                            std::span(buf[2]).first(kShake128Rate), std::span(buf[3]).first(kShake128Rate)});
        for (int j = 0; j < 4; ++j)
            filled[j] = rej_uniform(a[e[j].row][e[j].col], filled[j], buf[j], kShake128Rate);
    }
    // This has to wait until sampling ends: filled counts positions in standard order, and a
    // transposed polynomial could not be appended to.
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
    static constexpr Entry kEntries[9] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1},
                                          {1, 2}, {2, 0}, {2, 1}, {2, 2}};
    sample_four(a, rho, kEntries, transposed);
    sample_four(a, rho, kEntries + 4, transposed);
    sample_one(a, rho, kEntries[8], transposed);
}

namespace {

using crypto::detail::load_le64;

// XORs n bytes into lane j's words from word 0, then the padding (suffix after the bytes,
// 0x80 in the rate's last byte).
void absorb_last(crypto::KeccakX4State& st, int j, const std::uint8_t* p, std::size_t n, std::uint8_t suffix,
                 std::size_t rate) noexcept {
    // n must be below rate, so that the suffix byte still falls inside this block.
    std::size_t b = 0;
    for (; b + 8 <= n; b += 8) st.lanes[b / 8][j] ^= load_le64(p + b);
    for (; b < n; ++b) st.lanes[b / 8][j] ^= static_cast<std::uint64_t>(p[b]) << (8 * (b % 8));
    // For a 34-byte seed the suffix lands in word 4, byte 2. With n = rate - 1 it shares the last
    // byte with the 0x80 below, and the XORs combine them: 0x1f becomes 0x9f.
    st.lanes[n / 8][j] ^= static_cast<std::uint64_t>(suffix) << (8 * (n % 8));
    st.lanes[(rate - 1) / 8][j] ^= std::uint64_t{0x80} << 56;
}

// The first n bytes of lane j: whole words at once, then the tail.
void copy_lane_out(const crypto::KeccakX4State& st, int j, std::uint8_t* out, std::size_t n) noexcept {
    std::size_t b = 0;
    for (; b + 8 <= n; b += 8) {
        // Keccak words are little-endian byte strings, so on such a machine the word in memory
        // already has the output order.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out + b, &st.lanes[b / 8][j], 8);
        } else {
            for (int k = 0; k < 8; ++k) out[b + k] = static_cast<std::uint8_t>(st.lanes[b / 8][j] >> (8 * k));
        }
    }
    for (; b < n; ++b) out[b] = static_cast<std::uint8_t>(st.lanes[b / 8][j] >> (8 * (b % 8)));
}

}  // namespace

void gen_matrix_with(PolyMat& a, const std::uint8_t rho[32], bool transposed,
                     std::span<const crypto::SpongeJob> side) noexcept {
    static constexpr Entry kEntries[9] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1},
                                          {1, 2}, {2, 0}, {2, 1}, {2, 2}};
    constexpr std::size_t kSideRate = 136;
    constexpr int kLanes = 4;
    // Tasks in the order lanes take them: the side jobs first (the longest), then the entries.
    const int tasks = static_cast<int>(side.size()) + 9;
    struct Lane {
        int task = -1;          // -1: idle
        std::size_t step = 0;   // permutations done for this task
        // Blocks a side job absorbs, the padded last one included; it stays 0 for a matrix entry.
        std::size_t in_blocks = 0;
        int filled = 0;
    };
    Lane lanes[kLanes];
    crypto::KeccakX4State st{};
    // An entry's first kMatrixBlocks blocks are gathered and sampled in one run of the
    // sampler, as gen_matrix does; later blocks one by one.
    alignas(32) std::uint8_t block[kLanes][kMatrixBlocks * kShake128Rate];
    int next = 0;
    // Gives lane j the next task. The lane's words must be zeroed first, since a new sponge starts
    // from the zero state and the old task's words are still there. When no task is left, the lane
    // stays idle with task -1.
    auto start = [&](int j) {
        for (auto& w : st.lanes) w[j] = 0;
        lanes[j] = Lane{};
        if (next == tasks) return;
        lanes[j].task = next++;
        if (lanes[j].task < static_cast<int>(side.size())) {
            // The padding needs at least one byte, so an input that fills its last block gets
            // another: 135 bytes take 1 block, 136 take 2.
            lanes[j].in_blocks = side[static_cast<std::size_t>(lanes[j].task)].in.size() / kSideRate + 1;
        } else {
            std::uint8_t seed[34];
            seed_of(seed, rho, kEntries[lanes[j].task - static_cast<int>(side.size())], transposed);
            // A seed fits in one block, so an entry is absorbed in full here and each later
            // permutation yields output. Side jobs are absorbed block by block in the main loop.
            absorb_last(st, j, seed, sizeof seed, 0x1f, kShake128Rate);
        }
    };
    for (int j = 0; j < kLanes; ++j) start(j);
    while (true) {
        bool busy = false;
        for (int j = 0; j < kLanes; ++j) {
            Lane& l = lanes[j];
            if (l.task < 0) continue;
            busy = true;
            // Once step reaches in_blocks nothing more is mixed in, and the permutation just
            // produces the next output block.
            if (l.task < static_cast<int>(side.size()) && l.step < l.in_blocks) {
                const crypto::SpongeJob& job = side[static_cast<std::size_t>(l.task)];
                const std::uint8_t* in = job.in.data() + l.step * kSideRate;
                if (l.step + 1 < l.in_blocks) {
                    for (std::size_t i = 0; i < kSideRate / 8; ++i) st.lanes[i][j] ^= load_le64(in + 8 * i);
                } else {
                    absorb_last(st, j, in, job.in.size() - l.step * kSideRate, job.suffix, kSideRate);
                }
            }
        }
        if (!busy) break;
        crypto::keccak_f1600_x4(st);
        // Every entry lane's block out first, then the sampling: the sampler's wide loads then
        // find the narrow stores done instead of waiting for them.
        for (int j = 0; j < kLanes; ++j) {
            // This skips idle lanes too: their task of -1 is below the side count even when that
            // count is 0.
            if (lanes[j].task < static_cast<int>(side.size())) continue;
            // step is not yet advanced here, so the first three blocks go to offsets 0, 168 and
            // 336, and each later one overwrites the start of the buffer.
            const std::size_t at = lanes[j].step < kMatrixBlocks ? lanes[j].step * kShake128Rate : 0;
            copy_lane_out(st, j, block[j] + at, kShake128Rate);
        }
        for (int j = 0; j < kLanes; ++j) {
            Lane& l = lanes[j];
            if (l.task < 0) continue;
            ++l.step;
            if (l.task < static_cast<int>(side.size())) {
                const crypto::SpongeJob& job = side[static_cast<std::size_t>(l.task)];
                // step now counts the permutation just done. When it equals in_blocks, the last
                // input block has been mixed in and the state holds the first output block.
                if (l.step < l.in_blocks) continue;
                // Output bytes already delivered. A 200-byte output gets 136 bytes at done = 0,
                // then 64 at done = 136.
                const std::size_t done = (l.step - l.in_blocks) * kSideRate;
                const std::size_t n = std::min(kSideRate, job.out.size() - done);
                copy_lane_out(st, j, job.out.data() + done, n);
                if (done + n == job.out.size()) start(j);
            } else {
                const Entry e = kEntries[l.task - static_cast<int>(side.size())];
                // Steps 1 and 2 only gather. Step 3 samples all 504 bytes, and from step 4 on each
                // block of 168 is sampled as it comes.
                if (l.step < kMatrixBlocks) continue;
                const std::size_t len = l.step == kMatrixBlocks ? kMatrixBlocks * kShake128Rate : kShake128Rate;
                l.filled = rej_uniform(a[e.row][e.col], l.filled, block[j], len);
                if (l.filled == kN) {
                    to_internal_order(a[e.row][e.col]);
                    // Refilling here is in time for the next permutation, and the fresh step of 0
                    // is not advanced in this pass because the loop moves on to the next lane.
                    start(j);
                }
            }
        }
    }
    vorl::secure_wipe(&st, sizeof st);  // the side jobs may hash secrets
}

void cbd2(Poly& p, const std::uint8_t buf[128]) noexcept { active_kernels().cbd2(p, buf); }

// Each polynomial has its own nonce, so how they are grouped into lanes does not affect the
// result.
void sample_noise(Poly* out, std::size_t count, const std::uint8_t seed[32], std::uint8_t nonce0) noexcept {
    constexpr std::size_t kPrfBytes = 128;  // 64 * eta, within one SHAKE256 block
    alignas(32) std::uint8_t inputs[4][33];
    alignas(32) std::uint8_t buf[4][136];
    std::size_t done = 0;
    while (count - done >= 2) {
        // Four lanes at once; even with two left this beats two scalar
        // permutations, so only a last single polynomial goes alone.
        const std::size_t n = std::min<std::size_t>(4, count - done);
        // All four lanes get an input even when fewer are wanted, and the surplus output is
        // dropped. With count 7 the second pass has n = 3 and ignores its fourth lane; with count
        // 5 the last polynomial takes the scalar loop below.
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 32; ++i) inputs[j][i] = seed[i];
            inputs[j][32] = static_cast<std::uint8_t>(nonce0 + done + static_cast<std::size_t>(j));
        }
        crypto::ShakeX4 prf = crypto::ShakeX4::shake256();
        prf.absorb_once({std::span<const std::uint8_t>(inputs[0]), std::span<const std::uint8_t>(inputs[1]),
                         std::span<const std::uint8_t>(inputs[2]), std::span<const std::uint8_t>(inputs[3])});
        // The lanes deliver whole 136-byte blocks, of which cbd2 takes the first 128.
        prf.squeeze_blocks({std::span(buf[0]), std::span(buf[1]), std::span(buf[2]), std::span(buf[3])});
        for (std::size_t j = 0; j < n; ++j) cbd2(out[done + j], buf[j]);
        done += n;
    }
    for (; done < count; ++done) {
        for (int i = 0; i < 32; ++i) inputs[0][i] = seed[i];
        inputs[0][32] = static_cast<std::uint8_t>(nonce0 + done);
        crypto::shake256(std::span(buf[0]).first(kPrfBytes), std::span<const std::uint8_t>(inputs[0]));
        cbd2(out[done], buf[0]);
    }
    // inputs holds copies of the secret seed and buf the bytes the noise was made from.
    vorl::secure_wipe(inputs, sizeof inputs);
    vorl::secure_wipe(buf, sizeof buf);
}

}  // namespace vorl::mlkem768::detail
