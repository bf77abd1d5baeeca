// Deterministic filler bytes, so that a failing case is the same on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorl::test {

// `n` bytes from a linear congruential sequence started at `seed`; the same arguments always
// give the same bytes.
[[nodiscard]] inline std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  return v;
}

}  // namespace vorl::test
