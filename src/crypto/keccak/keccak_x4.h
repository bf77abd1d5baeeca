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
    // same length (checked in every build: unequal ones stop the process).
    // Call once, before any squeeze_blocks.
  void absorb_once(const std::array<std::span<const std::uint8_t>, 4>& in) noexcept;

    // Writes the next out[j].size() / rate() blocks of instance j's output to
    // out[j]. All four spans have the same length, a multiple of rate()
    // (checked in every build).
  void squeeze_blocks(const std::array<std::span<std::uint8_t>, 4>& out) noexcept;

  [[nodiscard]] std::size_t rate() const noexcept { return rate_; }

 private:
  explicit ShakeX4(std::size_t rate) noexcept : state_{}, rate_(rate) {}

  KeccakX4State state_;
  std::size_t rate_;
};

// One lane of sponge_x4: absorbs `in`, pads with `suffix` (its domain bits
// and the first padding bit: 0x06 for SHA3, 0x1f for SHAKE) and squeezes
// out.size() bytes into `out`. A job with no output leaves its lane idle.
// The four-lane scheduler beside a matrix expansion (keccak_x4_schedule.h)
// also takes a `prefix` absorbed before `in`, and `after_previous`: the job
// starts once the job before it is done (its prefix is often that output);
// sponge_x4 takes neither (checked in every build).
struct SpongeJob {
  std::span<const std::uint8_t> in;
  std::span<std::uint8_t> out;
  std::uint8_t suffix = 0x1f;
  std::span<const std::uint8_t> prefix = {};
  bool after_previous = false;
};

// Runs up to four independent one-shot sponges of one rate (136 for SHA3-256
// and SHAKE256, 168 for SHAKE128, 72 for SHA3-512) side by side: inputs and
// outputs may differ in length. On a CPU without AVX2 the jobs run one after
// another; the bytes are the same either way. Lengths decide the work done,
// contents never do.
void sponge_x4(std::size_t rate, const std::array<SpongeJob, 4>& jobs) noexcept;

}  // namespace vorl::crypto

#endif  // VORL_CRYPTO_KECCAK_X4_H
