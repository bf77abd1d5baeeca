/*
 * Runs four sponges in lockstep over one interleaved state, where word j of each lane belongs to
 * instance j. Absorbing permutes after each full block but leaves the last, padded block
 * unpermuted. Squeezing permutes before it reads each block, which both completes the absorb and
 * advances the output.
 */
#include "crypto/keccak_x4.h"

#include <cassert>

#include "crypto/cpu_features.h"
#include "crypto/keccak.h"
#include "crypto/wipe.h"

namespace vorl::crypto {
namespace detail {
// Defined in keccak_x4_avx2.cpp; only called when the CPU has AVX2.
void keccak_f1600_x4_avx2(KeccakX4State& state) noexcept;
}  // namespace detail

namespace {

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
#if defined(__x86_64__) || defined(__i386__)
    if (cpu_has_avx2()) return detail::keccak_f1600_x4_avx2;
#endif
    return keccak_f1600_x4_scalar;
}

std::uint64_t load_le64(const std::uint8_t* p) noexcept {
    std::uint64_t v = 0;
    // Starts at p[7] so that p[0] ends up in the low byte, whatever the host's byte order.
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void store_le64(std::uint8_t* p, std::uint64_t v) noexcept {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

void keccak_f1600_x4(KeccakX4State& state) noexcept {
    static const PermuteFn permute = select_permutation();
    permute(state);
}

ShakeX4::~ShakeX4() {
    vorl::secure_wipe(&state_, sizeof state_);
}

void ShakeX4::absorb_once(const std::array<std::span<const std::uint8_t>, 4>& in) noexcept {
    const std::size_t len = in[0].size();
    assert(in[1].size() == len && in[2].size() == len && in[3].size() == len);
    std::size_t off = 0;
    // An exact fit counts as a full block, so rest stays below rate_ and the padding has room; a
    // 168-byte input at rate 168 gets a second block of padding alone.
    while (len - off >= rate_) {
        for (std::size_t i = 0; i < rate_ / 8; ++i)
            for (int j = 0; j < 4; ++j) state_.lanes[i][j] ^= load_le64(in[j].data() + off + 8 * i);
        keccak_f1600_x4(state_);
        off += rate_;
    }
    const std::size_t rest = len - off;
    for (int j = 0; j < 4; ++j) {
        for (std::size_t b = 0; b < rest; ++b)
            state_.lanes[b / 8][j] ^= static_cast<std::uint64_t>(in[j][off + b]) << (8 * (b % 8));
        // With rate 168 and 34 bytes, 0x1f lands in lane 4 shifted by 16, and 0x80 in the top byte
        // of lane 20. When rest is rate_ - 1 both fall in one byte, and XOR merges them to 0x9f.
        state_.lanes[rest / 8][j] ^= std::uint64_t{0x1f} << (8 * (rest % 8));
        state_.lanes[(rate_ - 1) / 8][j] ^= std::uint64_t{0x80} << 56;
    }
}

void ShakeX4::squeeze_blocks(const std::array<std::span<std::uint8_t>, 4>& out) noexcept {
    const std::size_t len = out[0].size();
    assert(len % rate_ == 0);
    for (std::size_t off = 0; off + rate_ <= len; off += rate_) {
        keccak_f1600_x4(state_);
        for (std::size_t i = 0; i < rate_ / 8; ++i)
            for (int j = 0; j < 4; ++j) store_le64(out[j].data() + off + 8 * i, state_.lanes[i][j]);
    }
}

}  // namespace vorl::crypto
