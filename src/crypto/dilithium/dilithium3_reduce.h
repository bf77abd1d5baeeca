// Modular reductions mod q = 8380417 used by the Dilithium3 arithmetic. All are branch-free,
// so they are safe on secret coefficients.
#pragma once

#include <cstdint>

#include "crypto/dilithium/dilithium3_params.h"

namespace vorl::dilithium3::detail {

inline constexpr std::int32_t kMont = -4186625;   // 2^32 mod q, centred
inline constexpr std::int32_t kQInv = 58728449;   // q^-1 mod 2^32

// Returns r with r = a * 2^-32 mod q and -q < r < q, for -2^31 q <= a <= 2^31 q.
[[nodiscard]] constexpr std::int32_t montgomery_reduce(std::int64_t a) {
  const auto t = static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(kQInv));
  return static_cast<std::int32_t>((a - static_cast<std::int64_t>(t) * kQ) >> 32);
}

// Returns r = a mod q with -6283009 <= r <= 6283008, for a <= 2^31 - 2^22 - 1.
[[nodiscard]] constexpr std::int32_t reduce32(std::int32_t a) {
  const std::int32_t t = (a + (1 << 22)) >> 23;
  return a - t * kQ;
}

// Returns a + q when a is negative, else a.
[[nodiscard]] constexpr std::int32_t caddq(std::int32_t a) { return a + ((a >> 31) & kQ); }

}  // namespace vorl::dilithium3::detail
