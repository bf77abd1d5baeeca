// The ChaCha stream cipher with 12 rounds as a deterministic source of 32-bit words: key = a
// 32-byte seed, all-zero 96-bit nonce, 32-bit block counter from 0, the keystream read as
// consecutive little-endian words. Used to expand a commitment's public matrix from its seed.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vorl::crypto {

// Not synchronised: one instance per use. The key schedule is wiped on destruction.
class ChaCha12Words {
 public:
  explicit ChaCha12Words(std::span<const std::uint8_t, 32> seed);
  ~ChaCha12Words();
  ChaCha12Words(const ChaCha12Words&) = delete;
  ChaCha12Words& operator=(const ChaCha12Words&) = delete;

  // The next keystream word (block 0 words 0..15, then block 1, ...).
  [[nodiscard]] std::uint32_t next();

 private:
  void refill();
  std::array<std::uint32_t, 16> state_{};
  std::array<std::uint32_t, 16> block_{};
  unsigned pos_ = 16;
};

// One ChaCha block with `rounds` rounds (an even number): the round result added word-wise to
// the input state, as 64 bytes. Exposed for the known-answer tests of the block function.
void chacha_block(const std::array<std::uint32_t, 16>& input, int rounds, std::array<std::uint8_t, 64>& out);

}  // namespace vorl::crypto
