/*
 * Moves polynomials into and out of the NTT domain and multiplies them there coefficient by
 * coefficient. Operands not yet in that domain go through ntt, matrix_multiply sums the products
 * of each row, and invntt_tomont brings a result back. A pointwise product carries a factor 2^-32,
 * which the 2^32 left by invntt_tomont cancels.
 */
#include "crypto/dilithium3_ntt.h"

#include <array>
#include <cstdint>

namespace vorl::dilithium3::detail {
namespace {

constexpr std::int64_t pow_mod(std::int64_t base, unsigned exp) {
  std::int64_t result = 1;
  base %= kQ;
  while (exp != 0) {
    if (exp & 1U) result = result * base % kQ;
    base = base * base % kQ;
    exp >>= 1;
  }
  return result;
}

constexpr unsigned bit_reverse8(unsigned k) {
  unsigned r = 0;
  for (int i = 0; i < 8; ++i) r |= ((k >> i) & 1U) << (7 - i);
  return r;
}

// zetas[k] = 2^32 * 1753^brv8(k) mod q, centred; zetas[0] is unused.
constexpr std::array<std::int32_t, kN> make_zetas() {
  std::array<std::int32_t, kN> z{};
  const std::int64_t mont = (std::int64_t{1} << 32) % kQ;
  for (unsigned k = 1; k < kN; ++k) {
    std::int64_t v = pow_mod(1753, bit_reverse8(k)) * mont % kQ;
    // For k = 2 this turns 5771523 into -2608894.
    if (v > kQ / 2) v -= kQ;
    z[k] = static_cast<std::int32_t>(v);
  }
  return z;
}

constexpr std::array<std::int32_t, kN> kZetas = make_zetas();
static_assert(kZetas[1] == 25847 && kZetas[2] == -2608894 && kZetas[255] == 1976782);

// 2^64 / 256 mod q: undoes the 1/256 of the inverse transform and leaves one Montgomery factor.
constexpr std::int32_t kInvScale = 41978;

}  // namespace

void ntt(Poly& a) {
  unsigned k = 0;
  for (int len = 128; len > 0; len >>= 1) {
    for (int start = 0; start < kN; start += 2 * len) {
      const std::int64_t zeta = kZetas[++k];
      for (int j = start; j < start + len; ++j) {
        const std::int32_t t = montgomery_reduce(zeta * a.c[j + len]);
        // Must precede the next line, which overwrites a.c[j]. Neither result is reduced, so
        // coefficients grow with each layer and need headroom in 32 bits.
        a.c[j + len] = a.c[j] - t;
        a.c[j] = a.c[j] + t;
      }
    }
  }
}

void invntt_tomont(Poly& a) {
  unsigned k = kN;
  for (int len = 1; len < kN; len <<= 1) {
    for (int start = 0; start < kN; start += 2 * len) {
      // Since 1753^256 = -1, negating the table read backwards gives the inverse roots: the first
      // is -1753^255 = 1753^-1.
      const std::int64_t zeta = -kZetas[--k];
      for (int j = start; j < start + len; ++j) {
        const std::int32_t t = a.c[j];
        // Sums may double in each of the eight layers; inputs below q in magnitude still fit, as
        // 256 * 8380417 = 2145386752 < 2^31.
        a.c[j] = t + a.c[j + len];
        a.c[j + len] = montgomery_reduce(zeta * (t - a.c[j + len]));
      }
    }
  }
  for (int j = 0; j < kN; ++j) a.c[j] = montgomery_reduce(std::int64_t{kInvScale} * a.c[j]);
}

void pointwise_montgomery(Poly& r, const Poly& a, const Poly& b) {
  for (int i = 0; i < kN; ++i) r.c[i] = montgomery_reduce(std::int64_t{a.c[i]} * b.c[i]);
}

void matrix_multiply(PolyVecK& t, const Matrix& a, const PolyVecL& v) {
  Poly tmp;
  for (int i = 0; i < kK; ++i) {
    pointwise_montgomery(t[i], a[i][0], v[0]);
    for (int j = 1; j < kL; ++j) {
      pointwise_montgomery(tmp, a[i][j], v[j]);
      poly_add(t[i], t[i], tmp);
    }
  }
}

}  // namespace vorl::dilithium3::detail
