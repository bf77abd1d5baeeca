/*
 * Runs the Keccak sponge over a 25-word state, with the permutation picked once per process from
 * the CPU's features. Absorbing XORs input into the first rate_ bytes and permutes whenever they
 * fill up; the first squeeze pads, permutes and switches the object to output, after which blocks
 * are read from the same bytes. pos_ serves both phases, as the fill level while absorbing and as
 * the count of bytes already handed out while squeezing. The one-shot hashes at the end are thin
 * wrappers over this sequence.
 */
#include "crypto/keccak/keccak.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/check.h"
#include "crypto/cpu_features.h"
#include "crypto/keccak/keccak_rounds.h"
#include "crypto/keccak/lane_bytes.h"
#include "crypto/wipe.h"

namespace vorl::crypto {
namespace detail {
#if defined(__x86_64__)
// Defined in keccak_bmi.cpp; only called when the CPU has BMI1 and BMI2.
void keccak_f1600_bmi(std::uint64_t state[25]) noexcept;
#endif
}  // namespace detail

namespace {

using crypto::detail::load_le64;
using crypto::detail::store_le64;

// XORs len bytes into the state from byte offset `offset`; whole aligned
// words go in at once.
inline void xor_bytes_into_state(std::uint64_t state[25], std::size_t offset, const std::uint8_t* data,
                                 std::size_t len) {
  std::size_t i = 0;
  // Single bytes go in until the state offset is word-aligned. With offset 5 and len 20, this loop
  // takes 3 bytes, the next takes two words at offsets 8 and 16, and the last takes the one byte
  // left at offset 24.
  for (; i < len && (offset + i) % 8 != 0; ++i) {
    const std::size_t at = offset + i;
    state[at / 8] ^= static_cast<std::uint64_t>(data[i]) << (8 * (at % 8));
  }
  for (; i + 8 <= len; i += 8) state[(offset + i) / 8] ^= load_le64(data + i);
  for (; i < len; ++i) {
    const std::size_t at = offset + i;
    state[at / 8] ^= static_cast<std::uint64_t>(data[i]) << (8 * (at % 8));
  }
}

inline void read_bytes_from_state(const std::uint64_t state[25], std::size_t offset, std::uint8_t* out,
                                  std::size_t len) {
  for (std::size_t i = 0; i < len; ++i) {
    const std::size_t at = offset + i;
    // Byte 0 of a word is its lowest: offset 9 reads state[1] >> 8.
    out[i] = static_cast<std::uint8_t>(state[at / 8] >> (8 * (at % 8)));
  }
}

void keccak_f1600_generic(std::uint64_t state[25]) noexcept { detail::keccak_f1600_words(state); }

using PermuteFn = void (*)(std::uint64_t*) noexcept;

PermuteFn select_permutation() noexcept {
#if defined(__x86_64__)
  if (cpu_path_at_least(CpuPath::avx2)) return detail::keccak_f1600_bmi;
#endif
  return keccak_f1600_generic;
}

}  // namespace

void keccak_f1600(std::uint64_t state[25]) noexcept {
  // A function-local static, so the selection runs on the first call only, and concurrent first
  // callers wait for it.
  static const PermuteFn permute = select_permutation();
  permute(state);
}

Keccak::Keccak(std::size_t rate, std::uint8_t suffix) noexcept
    : state_{}, rate_(rate), pos_(0), suffix_(suffix), squeezing_(false) {}

Keccak::~Keccak() { secure_wipe(state_, sizeof state_); }

void Keccak::absorb(std::span<const std::uint8_t> data) noexcept {
  VORL_ASSUME(!squeezing_ && "Keccak::absorb after squeeze");
  if (squeezing_) return;
  const std::uint8_t* p = data.data();
  std::size_t len = data.size();
  if (pos_ != 0) {
    const std::size_t take = std::min(len, rate_ - pos_);
    xor_bytes_into_state(state_, pos_, p, take);
    pos_ += take;
    p += take;
    len -= take;
    // The block is still short and the input is used up, so permuting waits for more data or for
    // finish().
    if (pos_ < rate_) return;
    keccak_f1600(state_);
    pos_ = 0;
  }
    // Whole blocks go in a word at a time.
  while (len >= rate_) {
    for (std::size_t i = 0; i < rate_ / 8; ++i) state_[i] ^= load_le64(p + 8 * i);
    keccak_f1600(state_);
    p += rate_;
    len -= rate_;
  }
  // Fewer than rate_ bytes remain here, so pos_ stays below rate_ between calls; finish() relies
  // on that to have room for the suffix byte.
  xor_bytes_into_state(state_, 0, p, len);
  pos_ = len;
}

void Keccak::finish() noexcept {
  const std::uint8_t suffix[1] = {suffix_};
  xor_bytes_into_state(state_, pos_, suffix, 1);
  const std::uint8_t last[1] = {0x80};
  // XOR rather than assignment, because both padding bytes can land on the same spot: with pos_ ==
  // rate_ - 1 and suffix 0x06, that byte receives 0x86.
  xor_bytes_into_state(state_, rate_ - 1, last, 1);
  keccak_f1600(state_);
  pos_ = 0;
  squeezing_ = true;
}

void Keccak::squeeze(std::span<std::uint8_t> out) noexcept {
  if (!squeezing_) finish();
  std::uint8_t* p = out.data();
  std::size_t len = out.size();
  while (len > 0) {
    // The next permutation is put off until more output is really wanted, so a squeeze ending
    // exactly on a block boundary does no extra work.
    if (pos_ == rate_) {
      keccak_f1600(state_);
      pos_ = 0;
    }
    if (pos_ == 0 && len >= rate_) {
      for (std::size_t i = 0; i < rate_ / 8; ++i) store_le64(p + 8 * i, state_[i]);
      pos_ = rate_;
      p += rate_;
      len -= rate_;
      continue;
    }
    const std::size_t take = std::min(len, rate_ - pos_);
    read_bytes_from_state(state_, pos_, p, take);
    pos_ += take;
    p += take;
    len -= take;
  }
}

std::array<std::uint8_t, 32> sha3_256(std::span<const std::uint8_t> data) noexcept {
  Keccak k = Keccak::sha3_256();
  k.absorb(data);
  std::array<std::uint8_t, 32> out;
  k.squeeze(out);
  return out;
}

std::array<std::uint8_t, 64> sha3_512(std::span<const std::uint8_t> data) noexcept {
  Keccak k = Keccak::sha3_512();
  k.absorb(data);
  std::array<std::uint8_t, 64> out;
  k.squeeze(out);
  return out;
}

void shake128(std::span<std::uint8_t> out, std::span<const std::uint8_t> in) noexcept {
  Keccak k = Keccak::shake128();
  k.absorb(in);
  k.squeeze(out);
}

void shake256(std::span<std::uint8_t> out, std::span<const std::uint8_t> in) noexcept {
  Keccak k = Keccak::shake256();
  k.absorb(in);
  k.squeeze(out);
}

}  // namespace vorl::crypto
