/*
 * Splits coefficients into high and low parts, and makes and applies the hint bits that move a
 * high part by one step. vec_decompose and vec_use_hint share decompose, so both round alike.
 */
#include "crypto/dilithium/dilithium3_rounding.h"

#include <cstdint>

namespace vorl::dilithium3::detail {
namespace {

constexpr std::int32_t decompose(std::int32_t* a0, std::int32_t a) {
  // Divides by 2 gamma2 = 128 * 4092 in two steps: a = 261888 gives 2046, then 0; a = 261889 gives
  // 2047, then 1.
  std::int32_t a1 = (a + 127) >> 7;
  a1 = (a1 * 1025 + (1 << 21)) >> 22;
  a1 &= 15;
  std::int32_t low = a - a1 * 2 * kGamma2;
  // Recentres low after a quotient of 16 was masked to 0: a = q - 1 ends as high 0, low -1.
  low -= (((kQ - 1) / 2 - low) >> 31) & kQ;
  *a0 = low;
  return a1;
}

}  // namespace

void vec_power2round(PolyVecK& t1, PolyVecK& t0, const PolyVecK& a) {
  for (int i = 0; i < kK; ++i) {
    for (int j = 0; j < kN; ++j) {
      const std::int32_t v = a[i].c[j];
      // A tie rounds down: v = 4096 gives hi 0, v = 4097 gives hi 1 and low -4095.
      const std::int32_t hi = (v + (1 << (kD - 1)) - 1) >> kD;
      t0[i].c[j] = v - (hi << kD);
      t1[i].c[j] = hi;
    }
  }
}

void vec_decompose(PolyVecK& a1, PolyVecK& a0, const PolyVecK& a) {
  for (int i = 0; i < kK; ++i) {
    for (int j = 0; j < kN; ++j) {
      std::int32_t low = 0;
      a1[i].c[j] = decompose(&low, a[i].c[j]);
      a0[i].c[j] = low;
    }
  }
}

unsigned vec_make_hint(PolyVecK& h, const PolyVecK& a0, const PolyVecK& a1) {
  unsigned count = 0;
  for (int i = 0; i < kK; ++i) {
    for (int j = 0; j < kN; ++j) {
      const std::int32_t lo = a0[i].c[j];
      const std::int32_t hi = a1[i].c[j];
      // Joined with | and & to avoid the short-circuit branches of || and &&.
      const std::int32_t bit = static_cast<std::int32_t>(lo > kGamma2) | static_cast<std::int32_t>(lo < -kGamma2) |
                               (static_cast<std::int32_t>(lo == -kGamma2) & static_cast<std::int32_t>(hi != 0));
      h[i].c[j] = bit;
      count += static_cast<unsigned>(bit);
    }
  }
  return count;
}

void vec_use_hint(PolyVecK& a, const PolyVecK& h) {
  for (int i = 0; i < kK; ++i) {
    for (int j = 0; j < kN; ++j) {
      std::int32_t low = 0;
      const std::int32_t hi = decompose(&low, a[i].c[j]);
      if (h[i].c[j] == 0) {
        a[i].c[j] = hi;
      } else if (low > 0) {
        // The mask wraps modulo 16: 15 + 1 becomes 0, and below, 0 - 1 becomes 15.
        a[i].c[j] = (hi + 1) & 15;
      } else {
        a[i].c[j] = (hi - 1) & 15;
      }
    }
  }
}

}  // namespace vorl::dilithium3::detail
