/*
 * Runs the ChaCha block function and serves its output as a stream of 32-bit words. ChaCha12Words
 * turns a 32-byte seed into the input state; next() hands out the words of the current block and
 * calls refill() for another when they are used up. chacha_block() gives a single block as bytes
 * for a chosen number of rounds.
 */
#include "crypto/chacha12.h"

#include "crypto/wipe.h"

namespace vorl::crypto {
namespace {

inline std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline void quarter(std::uint32_t* x, int a, int b, int c, int d) {
  x[a] += x[b];
  x[d] = rotl(x[d] ^ x[a], 16);
  x[c] += x[d];
  x[b] = rotl(x[b] ^ x[c], 12);
  x[a] += x[b];
  x[d] = rotl(x[d] ^ x[a], 8);
  x[c] += x[d];
  x[b] = rotl(x[b] ^ x[c], 7);
}

void block_words(const std::array<std::uint32_t, 16>& input, int rounds, std::array<std::uint32_t, 16>& out) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = input[i];
  // Each pass is a column round followed by a diagonal round, so 12 rounds take six passes and
  // `rounds` should be even.
  for (int r = 0; r < rounds; r += 2) {
    quarter(x, 0, 4, 8, 12);
    quarter(x, 1, 5, 9, 13);
    quarter(x, 2, 6, 10, 14);
    quarter(x, 3, 7, 11, 15);
    quarter(x, 0, 5, 10, 15);
    quarter(x, 1, 6, 11, 12);
    quarter(x, 2, 7, 8, 13);
    quarter(x, 3, 4, 9, 14);
  }
  // Adding the input back keeps the rounds from simply being run backwards to recover the state.
  for (int i = 0; i < 16; ++i) out[i] = x[i] + input[i];
  secure_wipe(x, sizeof x);
}

}  // namespace

void chacha_block(const std::array<std::uint32_t, 16>& input, int rounds, std::array<std::uint8_t, 64>& out) {
  std::array<std::uint32_t, 16> w;
  block_words(input, rounds, w);
  for (int i = 0; i < 16; ++i) {
    for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<std::uint8_t>(w[i] >> (8 * b));
  }
  secure_wipe(w.data(), sizeof w);
}

ChaCha12Words::ChaCha12Words(std::span<const std::uint8_t, 32> seed) {
  state_[0] = 0x61707865;  // "expand 32-byte k"
  state_[1] = 0x3320646e;
  state_[2] = 0x79622d32;
  state_[3] = 0x6b206574;
  for (int i = 0; i < 8; ++i) {
    state_[4 + i] = static_cast<std::uint32_t>(seed[4 * i]) | static_cast<std::uint32_t>(seed[4 * i + 1]) << 8 |
                    static_cast<std::uint32_t>(seed[4 * i + 2]) << 16 |
                    static_cast<std::uint32_t>(seed[4 * i + 3]) << 24;
  }
  // state_[12] is the block counter, 13..15 the all-zero nonce.
}

ChaCha12Words::~ChaCha12Words() {
  secure_wipe(state_.data(), sizeof state_);
  secure_wipe(block_.data(), sizeof block_);
}

void ChaCha12Words::refill() {
  block_words(state_, 12, block_);
  // Raised after the block is made, so the next refill() gives a different one.
  ++state_[12];
  pos_ = 0;
}

std::uint32_t ChaCha12Words::next() {
  if (pos_ == 16) refill();
  return block_[pos_++];
}

}  // namespace vorl::crypto
