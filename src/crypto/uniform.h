// Uniform integers below a bound from a source of 32-bit words, by the widening-multiply
// rejection rule: p = w * m; accept when the low half of p is at most the zone, where
// zone = (m << leading_zeros(m)) - 1 as a 32-bit value; the value is the high half of p.
// Both the commitment matrix (words from ChaCha12) and every secret draw (words from the OS
// generator) use this rule, so the matrix is reproducible from its seed alone.
#pragma once

#include <bit>
#include <cstdint>

namespace vorl::crypto {

inline constexpr std::uint32_t kLatticeQ = 8380417;

// The rejection zone for bound m (m > 0).
[[nodiscard]] constexpr std::uint32_t uniform_zone(std::uint32_t m) {
  return static_cast<std::uint32_t>(m << std::countl_zero(m)) - 1u;
}

// One attempt with word w: true and *value set when w is accepted.
[[nodiscard]] constexpr bool uniform_try(std::uint32_t w, std::uint32_t m, std::uint32_t* value) {
  const std::uint64_t p = static_cast<std::uint64_t>(w) * m;
  if (static_cast<std::uint32_t>(p) > uniform_zone(m)) return false;
  *value = static_cast<std::uint32_t>(p >> 32);
  return true;
}

// A uniform value in [0, m) (m > 0), taking words from `next_word()` until one is accepted.
template <class WordSource>
[[nodiscard]] std::uint32_t uniform_below(std::uint32_t m, WordSource&& next_word) {
  std::uint32_t v = 0;
  while (!uniform_try(next_word(), m, &v)) {
  }
  return v;
}

}  // namespace vorl::crypto
