// Four Keccak-f[1600] instances side by side, for hashing four independent
// inputs at the cost of little more than one (matrix and noise expansion in
// the lattice schemes). Uses AVX2 when the CPU has it, else four scalar runs;
// both give identical bytes.
//
// Thread safety: reentrant; a KeccakX4 object is not shared between threads.
#ifndef VORL_CRYPTO_KECCAK_X4_H
#define VORL_CRYPTO_KECCAK_X4_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vorl::crypto {

// lanes[i][j] is lane i (x + 5*y) of instance j.
struct alignas(32) KeccakX4State {
    std::uint64_t lanes[25][4];
};

// Applies Keccak-f[1600] to each of the four instances in place.
void keccak_f1600_x4(KeccakX4State& state) noexcept;

// Four SHAKE sponges fed with inputs of one common length and squeezed in
// whole blocks. The state is wiped when the object is destroyed.
class ShakeX4 {
public:
    [[nodiscard]] static ShakeX4 shake128() noexcept { return ShakeX4(168); }
    [[nodiscard]] static ShakeX4 shake256() noexcept { return ShakeX4(136); }

    ShakeX4(const ShakeX4&) noexcept = default;
    ShakeX4& operator=(const ShakeX4&) noexcept = default;
    ~ShakeX4();

    // Absorbs in[j] into instance j and pads: all four spans must have the
    // same length (asserted; unequal lengths give meaningless output).
    // Call once, before any squeeze_blocks.
    void absorb_once(const std::array<std::span<const std::uint8_t>, 4>& in) noexcept;

    // Writes the next out[j].size() / rate() blocks of instance j's output to
    // out[j]. All four spans have the same length, a multiple of rate().
    void squeeze_blocks(const std::array<std::span<std::uint8_t>, 4>& out) noexcept;

    [[nodiscard]] std::size_t rate() const noexcept { return rate_; }

private:
    explicit ShakeX4(std::size_t rate) noexcept : state_{}, rate_(rate) {}

    KeccakX4State state_;
    std::size_t rate_;
};

}  // namespace vorl::crypto

#endif  // VORL_CRYPTO_KECCAK_X4_H
