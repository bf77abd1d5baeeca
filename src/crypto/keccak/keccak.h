// Keccak-f[1600], SHA3-256/512 and SHAKE128/256 (FIPS 202).
//
// All functions are deterministic, allocate nothing and cannot fail.
// Thread safety: the free functions are reentrant; a Keccak object is not
// shared between threads without external locking (copies are independent).
#ifndef VORL_CRYPTO_KECCAK_H
#define VORL_CRYPTO_KECCAK_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vorl::crypto {

// Applies the 24-round Keccak-f[1600] permutation to `state` in place.
// state[x + 5*y] is lane (x, y); lanes are read as little-endian words.
void keccak_f1600(std::uint64_t state[25]) noexcept;

// Incremental sponge. Build one with a factory, absorb any number of times,
// then squeeze: the first squeeze appends the padding of the chosen
// function, later squeezes continue the same output stream (for SHA3 the
// first 32/64 squeezed bytes are the digest). Absorbing after the first
// squeeze is a programming error: the data is ignored (the checked builds
// stop the process). The state is wiped when the object is destroyed.
class Keccak {
 public:
  [[nodiscard]] static Keccak sha3_256() noexcept { return Keccak(136, 0x06); }
  [[nodiscard]] static Keccak sha3_512() noexcept { return Keccak(72, 0x06); }
  [[nodiscard]] static Keccak shake128() noexcept { return Keccak(168, 0x1f); }
  [[nodiscard]] static Keccak shake256() noexcept { return Keccak(136, 0x1f); }

  Keccak(const Keccak&) noexcept = default;
  Keccak& operator=(const Keccak&) noexcept = default;
  ~Keccak();

    // Absorbs `data` (any length, including zero).
  void absorb(std::span<const std::uint8_t> data) noexcept;

    // Writes the next out.size() bytes of the output stream into `out`.
  void squeeze(std::span<std::uint8_t> out) noexcept;

    // Rate of the sponge in bytes (168 for SHAKE128, 136 for SHAKE256 and
    // SHA3-256, 72 for SHA3-512).
  [[nodiscard]] std::size_t rate() const noexcept { return rate_; }

 private:
  Keccak(std::size_t rate, std::uint8_t suffix) noexcept;
  void finish() noexcept;

  std::uint64_t state_[25];
  std::size_t rate_;
  std::size_t pos_;        // byte offset inside the current block
  std::uint8_t suffix_;    // domain bits plus the first padding bit
  bool squeezing_;
};

// Returns SHA3-256(data).
[[nodiscard]] std::array<std::uint8_t, 32> sha3_256(std::span<const std::uint8_t> data) noexcept;

// Returns SHA3-512(data).
[[nodiscard]] std::array<std::uint8_t, 64> sha3_512(std::span<const std::uint8_t> data) noexcept;

// Fills `out` with the first out.size() bytes of SHAKE128(in).
void shake128(std::span<std::uint8_t> out, std::span<const std::uint8_t> in) noexcept;

// Fills `out` with the first out.size() bytes of SHAKE256(in).
void shake256(std::span<std::uint8_t> out, std::span<const std::uint8_t> in) noexcept;

}  // namespace vorl::crypto

#endif  // VORL_CRYPTO_KECCAK_H
