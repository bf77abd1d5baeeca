// Bodies of the Dilithium3 transforms, shared by the portable build (dilithium3_ntt.cpp) and
// the AVX2 build (dilithium3_ntt_avx2.cpp, compiled under a target pragma). Everything here
// has internal linkage, so the AVX2 instantiation can never be picked by the linker for the
// portable one. Plain loops that the compiler vectorises; include after every other header.
#pragma once

#include <array>
#include <cstdint>

#include "crypto/dilithium/dilithium3_poly.h"

namespace vorl::dilithium3::detail {
namespace {

constexpr std::int64_t kernel_pow_mod(std::int64_t base, unsigned exp) {
  std::int64_t result = 1;
  base %= kQ;
  while (exp != 0) {
    if (exp & 1U) result = result * base % kQ;
    base = base * base % kQ;
    exp >>= 1;
  }
  return result;
}

constexpr unsigned kernel_bit_reverse8(unsigned k) {
  unsigned r = 0;
  for (int i = 0; i < 8; ++i) r |= ((k >> i) & 1U) << (7 - i);
  return r;
}

// zetas[k] = 2^32 * 1753^brv8(k) mod q, centred; zetas[0] is unused.
constexpr std::array<std::int32_t, kN> kernel_make_zetas() {
  std::array<std::int32_t, kN> z{};
  const std::int64_t mont = (std::int64_t{1} << 32) % kQ;
  for (unsigned k = 1; k < kN; ++k) {
    std::int64_t v = kernel_pow_mod(1753, kernel_bit_reverse8(k)) * mont % kQ;
    if (v > kQ / 2) v -= kQ;
    z[k] = static_cast<std::int32_t>(v);
  }
  return z;
}

constexpr std::array<std::int32_t, kN> kZetas = kernel_make_zetas();
static_assert(kZetas[1] == 25847 && kZetas[2] == -2608894 && kZetas[255] == 1976782);

// 2^64 / 256 mod q: undoes the 1/256 of the inverse transform and leaves one Montgomery factor.
constexpr std::int32_t kInvScale = 41978;

[[gnu::always_inline]] inline std::int32_t kernel_mont(std::int64_t a) {
  const auto t = static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(kQInv));
  return static_cast<std::int32_t>((a - static_cast<std::int64_t>(t) * kQ) >> 32);
}

// kInvZetas[256 - 256/len + b] = -zetas[256/len - 1 - b]: the inverse transform's factors in the
// order it uses them, so each level reads them contiguously.
constexpr std::array<std::int32_t, kN> kernel_make_inv_zetas() {
  std::array<std::int32_t, kN> z{};
  for (int i = 0; i < kN - 1; ++i) z[i] = -kZetas[kN - 1 - i];
  return z;
}
constexpr std::array<std::int32_t, kN> kInvZetas = kernel_make_inv_zetas();

// One forward level: blocks of 2 len coefficients, block b with factor zetas[128/len + b].
// Len is a template argument so the short levels get fixed inner trip counts and still
// vectorise across blocks.
template <int Len>
[[gnu::always_inline]] inline void kernel_ntt_level(std::int32_t* __restrict a) {
  constexpr int kBlocks = kN / (2 * Len);
  const std::int32_t* zetas = kZetas.data() + kBlocks;
  for (int b = 0; b < kBlocks; ++b) {
    const std::int64_t zeta = zetas[b];
    for (int j = 0; j < Len; ++j) {
      std::int32_t& lo = a[2 * Len * b + j];
      std::int32_t& hi = a[2 * Len * b + Len + j];
      const std::int32_t t = kernel_mont(zeta * hi);
      hi = lo - t;
      lo = lo + t;
    }
  }
}

template <int Len>
[[gnu::always_inline]] inline void kernel_invntt_level(std::int32_t* __restrict a) {
  constexpr int kBlocks = kN / (2 * Len);
  const std::int32_t* zetas = kInvZetas.data() + (kN - 2 * kBlocks);
  for (int b = 0; b < kBlocks; ++b) {
    const std::int64_t zeta = zetas[b];
    for (int j = 0; j < Len; ++j) {
      std::int32_t& lo = a[2 * Len * b + j];
      std::int32_t& hi = a[2 * Len * b + Len + j];
      const std::int32_t t = lo;
      lo = t + hi;
      hi = kernel_mont(zeta * (t - hi));
    }
  }
}

[[gnu::always_inline]] inline void kernel_ntt(std::int32_t* __restrict a) {
  kernel_ntt_level<128>(a);
  kernel_ntt_level<64>(a);
  kernel_ntt_level<32>(a);
  kernel_ntt_level<16>(a);
  kernel_ntt_level<8>(a);
  kernel_ntt_level<4>(a);
  kernel_ntt_level<2>(a);
  kernel_ntt_level<1>(a);
}

[[gnu::always_inline]] inline void kernel_invntt_tomont(std::int32_t* __restrict a) {
  kernel_invntt_level<1>(a);
  kernel_invntt_level<2>(a);
  kernel_invntt_level<4>(a);
  kernel_invntt_level<8>(a);
  kernel_invntt_level<16>(a);
  kernel_invntt_level<32>(a);
  kernel_invntt_level<64>(a);
  kernel_invntt_level<128>(a);
  for (int j = 0; j < kN; ++j) a[j] = kernel_mont(std::int64_t{kInvScale} * a[j]);
}

[[gnu::always_inline]] inline void kernel_pointwise(std::int32_t* __restrict r, const std::int32_t* __restrict a,
                                                    const std::int32_t* __restrict b) {
  for (int i = 0; i < kN; ++i) r[i] = kernel_mont(std::int64_t{a[i]} * b[i]);
}

// r = sum_j a[j] * v[j] * 2^-32 (NTT domain), one reduction per coefficient. Each product is
// below 9q * q, so the sum of L of them stays well inside the Montgomery input range.
[[gnu::always_inline]] inline void kernel_row(std::int32_t* __restrict r, const PolyVecL& a, const PolyVecL& v) {
  for (int i = 0; i < kN; ++i) {
    std::int64_t acc = 0;
    for (int j = 0; j < kL; ++j) acc += std::int64_t{a[j].c[i]} * v[j].c[i];
    r[i] = kernel_mont(acc);
  }
}

}  // namespace
}  // namespace vorl::dilithium3::detail
