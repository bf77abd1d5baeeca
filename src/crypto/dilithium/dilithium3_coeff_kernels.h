// Bodies of the coefficient-wise Dilithium3 operations (reductions, sums, norm checks, the
// rounding maps), shared by the portable build (dilithium3_coeffs.cpp) and the AVX2 build
// (dilithium3_coeffs_avx2.cpp, compiled under a target pragma). Plain fixed-length loops of
// integer operations that the compiler vectorises, so both builds give the same bits. Every
// definition has internal linkage, so the linker can never take the AVX2 instantiation for the
// portable one; include after every other header. No branch and no memory index depends on a
// coefficient: these run on secrets (use_hint only in verification, on public data, but it is
// branch-free too so that it vectorises).
#pragma once

#include <cstdint>

#include "crypto/dilithium/dilithium3_poly.h"

// Outputs may be the inputs themselves but never overlap them shifted: each loop may be
// vectorised without the compiler's run-time overlap checks (which -O2 would not emit).
#if defined(__clang__)
#define VORL_D3_NO_ALIAS_LOOP _Pragma("clang loop vectorize(assume_safety)")
#else
#define VORL_D3_NO_ALIAS_LOOP _Pragma("GCC ivdep")
#endif

namespace vorl::dilithium3::detail {
namespace {

[[gnu::always_inline]] inline std::int32_t kernel_reduce32(std::int32_t a) {
  const std::int32_t t = (a + (1 << 22)) >> 23;
  return a - t * kQ;
}

[[gnu::always_inline]] inline std::int32_t kernel_caddq(std::int32_t a) { return a + ((a >> 31) & kQ); }

// a1 with a = a1 * 2 gamma2 + a0, as in the rounding header's contract.
[[gnu::always_inline]] inline std::int32_t kernel_decompose(std::int32_t& a0, std::int32_t a) {
  std::int32_t a1 = (a + 127) >> 7;
  a1 = (a1 * 1025 + (1 << 21)) >> 22;
  a1 &= 15;
  std::int32_t low = a - a1 * 2 * kGamma2;
  low -= (((kQ - 1) / 2 - low) >> 31) & kQ;
  a0 = low;
  return a1;
}

void kernel_poly_reduce(Poly& a) {
  VORL_D3_NO_ALIAS_LOOP
  for (int i = 0; i < kN; ++i) a.c[i] = kernel_reduce32(a.c[i]);
}

void kernel_poly_caddq(Poly& a) {
  VORL_D3_NO_ALIAS_LOOP
  for (int i = 0; i < kN; ++i) a.c[i] = kernel_caddq(a.c[i]);
}

void kernel_poly_add(Poly& r, const Poly& a, const Poly& b) {
  VORL_D3_NO_ALIAS_LOOP
  for (int i = 0; i < kN; ++i) r.c[i] = a.c[i] + b.c[i];
}

void kernel_poly_sub(Poly& r, const Poly& a, const Poly& b) {
  VORL_D3_NO_ALIAS_LOOP
  for (int i = 0; i < kN; ++i) r.c[i] = a.c[i] - b.c[i];
}

void kernel_poly_shiftl(Poly& a) {
  VORL_D3_NO_ALIAS_LOOP
  for (int i = 0; i < kN; ++i) a.c[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(a.c[i]) << kD);
}

// Negative exactly when some |coefficient| >= bound; never says which one or its sign.
std::int32_t kernel_poly_over(const Poly& a, std::int32_t bound) {
  std::int32_t over = 0;
  for (int i = 0; i < kN; ++i) {
    const std::int32_t sign = a.c[i] >> 31;
    const std::int32_t abs = a.c[i] - (sign & (2 * a.c[i]));
    over |= (bound - 1 - abs);
  }
  return over;
}

void kernel_poly_power2round(Poly& t1, Poly& t0, const Poly& a) {
  VORL_D3_NO_ALIAS_LOOP
  for (int j = 0; j < kN; ++j) {
    const std::int32_t v = a.c[j];
    const std::int32_t hi = (v + (1 << (kD - 1)) - 1) >> kD;
    t0.c[j] = v - (hi << kD);
    t1.c[j] = hi;
  }
}

void kernel_poly_decompose(Poly& a1, Poly& a0, const Poly& a) {
  VORL_D3_NO_ALIAS_LOOP
  for (int j = 0; j < kN; ++j) {
    std::int32_t low = 0;
    const std::int32_t high = kernel_decompose(low, a.c[j]);
    a1.c[j] = high;
    a0.c[j] = low;
  }
}

unsigned kernel_poly_make_hint(Poly& h, const Poly& a0, const Poly& a1) {
  std::int32_t count = 0;
  VORL_D3_NO_ALIAS_LOOP
  for (int j = 0; j < kN; ++j) {
    const std::int32_t lo = a0.c[j];
    const std::int32_t hi = a1.c[j];
    const std::int32_t bit = static_cast<std::int32_t>(lo > kGamma2) | static_cast<std::int32_t>(lo < -kGamma2) |
                             (static_cast<std::int32_t>(lo == -kGamma2) & static_cast<std::int32_t>(hi != 0));
    h.c[j] = bit;
    count += bit;
  }
  return static_cast<unsigned>(count);
}

// h in {0, 1}: the high part moves one step towards the low part's sign where h is set.
void kernel_poly_use_hint(Poly& a, const Poly& h) {
  VORL_D3_NO_ALIAS_LOOP
  for (int j = 0; j < kN; ++j) {
    std::int32_t low = 0;
    const std::int32_t high = kernel_decompose(low, a.c[j]);
    const std::int32_t step = 1 - 2 * static_cast<std::int32_t>(low <= 0);
    a.c[j] = (high + (step & -h.c[j])) & 15;
  }
}

}  // namespace
}  // namespace vorl::dilithium3::detail

#undef VORL_D3_NO_ALIAS_LOOP
