// The Dilithium3 transforms in AVX2, compiled by a target pragma (not a global -mavx2) so the
// rest of the program runs on any x86-64; dilithium3_ntt.cpp calls these only after a runtime
// CPU check. Same butterflies on the same values, and the same Montgomery reduction, so the
// results are bit-identical to the portable kernels. Everything after the pragma has internal
// linkage except the entry points.
//
// Eight coefficients per register, signed 32-bit lanes. Each transform is two passes over the
// polynomial with the intermediate values kept in registers: three long levels on eight
// registers at a stride of 32 coefficients, then five short levels on 32 consecutive
// coefficients (the last three after lane shuffles). A Montgomery product by a constant uses
// the constant and its product with q^-1 mod 2^32, both precomputed, so the two first
// multiplications are independent; the high halves of a*z and t*q are subtracted directly
// (their low halves are equal by construction, so nothing borrows).
#include "crypto/dilithium/dilithium3_ntt.h"
#include "crypto/target_region.h"

#if defined(__x86_64__)

#include <immintrin.h>

VORL_TARGET_BEGIN("avx2")

#include "crypto/dilithium/dilithium3_ntt_kernels.h"

namespace vorl::dilithium3::detail {
namespace {

constexpr std::int32_t times_qinv(std::int32_t z) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(z) * static_cast<std::uint32_t>(kQInv));
}

// A per-lane factor: the factor itself and times q^-1, each also with its odd lanes moved to
// the even ones (the multiplier reads even lanes only).
struct LaneFactor {
  alignas(32) std::int32_t z[8];
  alignas(32) std::int32_t zo[8];
  alignas(32) std::int32_t zq[8];
  alignas(32) std::int32_t zqo[8];
};

constexpr LaneFactor make_lane_factor(const std::int32_t (&z)[8]) {
  LaneFactor f{};
  for (int i = 0; i < 8; ++i) {
    f.z[i] = z[i];
    f.zo[i] = z[i | 1];
    f.zq[i] = times_qinv(z[i]);
    f.zqo[i] = times_qinv(z[i | 1]);
  }
  return f;
}

// Factors of the three short levels, laid out for the lane order used below (see
// natural_to_len4 and the swaps), for each of the sixteen groups of 16 coefficients.
struct ShortLevelFactors {
  LaneFactor len4[16];
  LaneFactor len2[16];
  LaneFactor len1[16];
};

// forward: factor of block b at level len is zetas[128/len + b]; inverse: invzetas[256 - 256/len + b].
constexpr ShortLevelFactors make_short_factors(const std::array<std::int32_t, kN>& z, bool inverse) {
  ShortLevelFactors s{};
  const int base4 = inverse ? 192 : 32;
  const int base2 = inverse ? 128 : 64;
  const int base1 = inverse ? 0 : 128;
  for (int m = 0; m < 16; ++m) {
    std::int32_t l4[8], l2[8], l1[8];
    for (int i = 0; i < 8; ++i) {
      l4[i] = z[base4 + 2 * m + i / 4];
      l2[i] = z[base2 + 4 * m + i / 2];
      l1[i] = z[base1 + 8 * m + i];
    }
    s.len4[m] = make_lane_factor(l4);
    s.len2[m] = make_lane_factor(l2);
    s.len1[m] = make_lane_factor(l1);
  }
  return s;
}

constexpr ShortLevelFactors kForwardShort = make_short_factors(kZetas, false);
constexpr ShortLevelFactors kInverseShort = make_short_factors(kInvZetas, true);

constexpr std::array<std::int32_t, kN> times_qinv_all(const std::array<std::int32_t, kN>& z) {
  std::array<std::int32_t, kN> r{};
  for (int i = 0; i < kN; ++i) r[i] = times_qinv(z[i]);
  return r;
}
constexpr std::array<std::int32_t, kN> kZetasQinv = times_qinv_all(kZetas);
constexpr std::array<std::int32_t, kN> kInvZetasQinv = times_qinv_all(kInvZetas);

inline __m256i load(const std::int32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store(std::int32_t* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }

// Odd lanes to the even positions (the multiplier's inputs).
inline __m256i odd(__m256i a) { return _mm256_castps_si256(_mm256_movehdup_ps(_mm256_castsi256_ps(a))); }

// Montgomery results from the 64-bit lanes of even and odd products: hi(p) - hi(t q).
inline __m256i mont_finish(__m256i pe, __m256i po, __m256i te, __m256i to) {
  const __m256i q = _mm256_set1_epi32(kQ);
  te = _mm256_mul_epi32(te, q);
  to = _mm256_mul_epi32(to, q);
  pe = _mm256_sub_epi32(pe, te);
  po = _mm256_sub_epi32(po, to);
  return _mm256_blend_epi32(odd(pe), po, 0xAA);
}

// a * z * 2^-32 mod q with one factor for all lanes.
struct Factor {
  __m256i z, zq;
};
inline Factor broadcast(const std::array<std::int32_t, kN>& z, const std::array<std::int32_t, kN>& zq, int k) {
  return {_mm256_set1_epi32(z[k]), _mm256_set1_epi32(zq[k])};
}
inline __m256i mont_mul(__m256i a, Factor f) {
  const __m256i ao = odd(a);
  return mont_finish(_mm256_mul_epi32(a, f.z), _mm256_mul_epi32(ao, f.z), _mm256_mul_epi32(a, f.zq),
                     _mm256_mul_epi32(ao, f.zq));
}

// a * z * 2^-32 mod q with a factor per lane.
inline __m256i mont_mul(__m256i a, const LaneFactor& f) {
  const __m256i ao = odd(a);
  return mont_finish(_mm256_mul_epi32(a, load(f.z)), _mm256_mul_epi32(ao, load(f.zo)), _mm256_mul_epi32(a, load(f.zq)),
                     _mm256_mul_epi32(ao, load(f.zqo)));
}

// Cooley-Tukey butterfly: (lo, hi) <- (lo + z hi, lo - z hi).
template <class F>
inline void ct(__m256i& lo, __m256i& hi, const F& z) {
  const __m256i t = mont_mul(hi, z);
  hi = _mm256_sub_epi32(lo, t);
  lo = _mm256_add_epi32(lo, t);
}

// Gentleman-Sande butterfly: (lo, hi) <- (lo + hi, z (lo - hi)).
template <class F>
inline void gs(__m256i& lo, __m256i& hi, const F& z) {
  const __m256i t = lo;
  lo = _mm256_add_epi32(t, hi);
  hi = mont_mul(_mm256_sub_epi32(t, hi), z);
}

// Sixteen coefficients c0..c15 as two registers, in one of three lane orders:
//   len 4: x = c0..3 | c8..11,            y = c4..7 | c12..15
//   len 2: x = c0 c1 c4 c5 | c8 c9 c12 c13, y = c2 c3 c6 c7 | c10 c11 c14 c15
//   len 1: x = even coefficients,          y = odd coefficients
// so that each short level is one butterfly between x and y.
inline void natural_to_len4(__m256i a, __m256i b, __m256i& x, __m256i& y) {
  x = _mm256_permute2x128_si256(a, b, 0x20);
  y = _mm256_permute2x128_si256(a, b, 0x31);
}
inline void len4_to_natural(__m256i x, __m256i y, __m256i& a, __m256i& b) {
  a = _mm256_permute2x128_si256(x, y, 0x20);
  b = _mm256_permute2x128_si256(x, y, 0x31);
}
inline void swap_len4_len2(__m256i& x, __m256i& y) {  // its own inverse
  const __m256i nx = _mm256_unpacklo_epi64(x, y);
  y = _mm256_unpackhi_epi64(x, y);
  x = nx;
}
inline void swap_len2_len1(__m256i& x, __m256i& y) {  // its own inverse
  const __m256i nx = _mm256_blend_epi32(x, _mm256_slli_epi64(y, 32), 0xAA);
  y = _mm256_blend_epi32(_mm256_srli_epi64(x, 32), y, 0xAA);
  x = nx;
}

// Levels 128, 64, 32 on coefficients j*8 + 32k (k = 0..7) for each j = 0..3.
inline void forward_long_levels(std::int32_t* a) {
  const Factor z1 = broadcast(kZetas, kZetasQinv, 1);
  const Factor z2 = broadcast(kZetas, kZetasQinv, 2);
  const Factor z3 = broadcast(kZetas, kZetasQinv, 3);
  for (int j = 0; j < 4; ++j) {
    __m256i r[8];
    for (int k = 0; k < 8; ++k) r[k] = load(a + 8 * j + 32 * k);
    for (int k = 0; k < 4; ++k) ct(r[k], r[k + 4], z1);
    ct(r[0], r[2], z2);
    ct(r[1], r[3], z2);
    ct(r[4], r[6], z3);
    ct(r[5], r[7], z3);
    for (int k = 0; k < 8; k += 2) ct(r[k], r[k + 1], broadcast(kZetas, kZetasQinv, 4 + k / 2));
    for (int k = 0; k < 8; ++k) store(a + 8 * j + 32 * k, r[k]);
  }
}

// Levels 16, 8, 4, 2, 1 on the 32 coefficients 32m .. 32m + 31, for each m = 0..7.
inline void forward_short_levels(std::int32_t* a) {
  for (int m = 0; m < 8; ++m) {
    std::int32_t* p = a + 32 * m;
    __m256i v0 = load(p), v1 = load(p + 8), v2 = load(p + 16), v3 = load(p + 24);
    const Factor z16 = broadcast(kZetas, kZetasQinv, 8 + m);
    ct(v0, v2, z16);
    ct(v1, v3, z16);
    ct(v0, v1, broadcast(kZetas, kZetasQinv, 16 + 2 * m));
    ct(v2, v3, broadcast(kZetas, kZetasQinv, 17 + 2 * m));
    __m256i x0, y0, x1, y1;
    natural_to_len4(v0, v1, x0, y0);
    natural_to_len4(v2, v3, x1, y1);
    const int g = 2 * m;  // first group of sixteen
    ct(x0, y0, kForwardShort.len4[g]);
    ct(x1, y1, kForwardShort.len4[g + 1]);
    swap_len4_len2(x0, y0);
    swap_len4_len2(x1, y1);
    ct(x0, y0, kForwardShort.len2[g]);
    ct(x1, y1, kForwardShort.len2[g + 1]);
    swap_len2_len1(x0, y0);
    swap_len2_len1(x1, y1);
    ct(x0, y0, kForwardShort.len1[g]);
    ct(x1, y1, kForwardShort.len1[g + 1]);
    swap_len2_len1(x0, y0);
    swap_len2_len1(x1, y1);
    swap_len4_len2(x0, y0);
    swap_len4_len2(x1, y1);
    len4_to_natural(x0, y0, v0, v1);
    len4_to_natural(x1, y1, v2, v3);
    store(p, v0);
    store(p + 8, v1);
    store(p + 16, v2);
    store(p + 24, v3);
  }
}

// Levels 1, 2, 4, 8, 16 of the inverse, per 32 coefficients.
inline void inverse_short_levels(std::int32_t* a) {
  for (int m = 0; m < 8; ++m) {
    std::int32_t* p = a + 32 * m;
    __m256i v0 = load(p), v1 = load(p + 8), v2 = load(p + 16), v3 = load(p + 24);
    __m256i x0, y0, x1, y1;
    natural_to_len4(v0, v1, x0, y0);
    natural_to_len4(v2, v3, x1, y1);
    swap_len4_len2(x0, y0);
    swap_len4_len2(x1, y1);
    swap_len2_len1(x0, y0);
    swap_len2_len1(x1, y1);
    const int g = 2 * m;
    gs(x0, y0, kInverseShort.len1[g]);
    gs(x1, y1, kInverseShort.len1[g + 1]);
    swap_len2_len1(x0, y0);
    swap_len2_len1(x1, y1);
    gs(x0, y0, kInverseShort.len2[g]);
    gs(x1, y1, kInverseShort.len2[g + 1]);
    swap_len4_len2(x0, y0);
    swap_len4_len2(x1, y1);
    gs(x0, y0, kInverseShort.len4[g]);
    gs(x1, y1, kInverseShort.len4[g + 1]);
    len4_to_natural(x0, y0, v0, v1);
    len4_to_natural(x1, y1, v2, v3);
    gs(v0, v1, broadcast(kInvZetas, kInvZetasQinv, 224 + 2 * m));
    gs(v2, v3, broadcast(kInvZetas, kInvZetasQinv, 225 + 2 * m));
    const Factor z16 = broadcast(kInvZetas, kInvZetasQinv, 240 + m);
    gs(v0, v2, z16);
    gs(v1, v3, z16);
    store(p, v0);
    store(p + 8, v1);
    store(p + 16, v2);
    store(p + 24, v3);
  }
}

// Levels 32, 64, 128 of the inverse and the final scaling, per stride-32 column.
inline void inverse_long_levels(std::int32_t* a) {
  const Factor z252 = broadcast(kInvZetas, kInvZetasQinv, 252);
  const Factor z253 = broadcast(kInvZetas, kInvZetasQinv, 253);
  const Factor z254 = broadcast(kInvZetas, kInvZetasQinv, 254);
  const Factor scale = {_mm256_set1_epi32(kInvScale), _mm256_set1_epi32(times_qinv(kInvScale))};
  for (int j = 0; j < 4; ++j) {
    __m256i r[8];
    for (int k = 0; k < 8; ++k) r[k] = load(a + 8 * j + 32 * k);
    for (int k = 0; k < 8; k += 2) gs(r[k], r[k + 1], broadcast(kInvZetas, kInvZetasQinv, 248 + k / 2));
    gs(r[0], r[2], z252);
    gs(r[1], r[3], z252);
    gs(r[4], r[6], z253);
    gs(r[5], r[7], z253);
    for (int k = 0; k < 4; ++k) gs(r[k], r[k + 4], z254);
    for (int k = 0; k < 8; ++k) store(a + 8 * j + 32 * k, mont_mul(r[k], scale));
  }
}

// Montgomery reduction of the 64-bit sums in even and odd lanes, as kernel_mont.
inline __m256i mont_reduce(__m256i se, __m256i so) {
  const __m256i qinv = _mm256_set1_epi32(kQInv);
  return mont_finish(se, so, _mm256_mul_epi32(se, qinv), _mm256_mul_epi32(so, qinv));
}

void pointwise_impl(std::int32_t* r, const std::int32_t* a, const std::int32_t* b) {
  for (int i = 0; i < kN; i += 8) {
    const __m256i x = load(a + i);
    const __m256i y = load(b + i);
    store(r + i, mont_reduce(_mm256_mul_epi32(x, y), _mm256_mul_epi32(odd(x), odd(y))));
  }
}

// One row of A v: the L products summed in 64-bit lanes, one reduction per coefficient.
void row_impl(std::int32_t* r, const PolyVecL& a, const PolyVecL& v) {
  for (int i = 0; i < kN; i += 8) {
    __m256i se = _mm256_setzero_si256();
    __m256i so = _mm256_setzero_si256();
    for (int j = 0; j < kL; ++j) {
      const __m256i x = load(a[j].c + i);
      const __m256i y = load(v[j].c + i);
      se = _mm256_add_epi64(se, _mm256_mul_epi32(x, y));
      so = _mm256_add_epi64(so, _mm256_mul_epi32(odd(x), odd(y)));
    }
    store(r + i, mont_reduce(se, so));
  }
}

}  // namespace

void ntt_avx2(Poly& a) {
  forward_long_levels(a.c);
  forward_short_levels(a.c);
}

void invntt_tomont_avx2(Poly& a) {
  inverse_short_levels(a.c);
  inverse_long_levels(a.c);
}

void pointwise_montgomery_avx2(Poly& r, const Poly& a, const Poly& b) { pointwise_impl(r.c, a.c, b.c); }

void matrix_multiply_avx2(PolyVecK& t, const Matrix& a, const PolyVecL& v) {
  for (int i = 0; i < kK; ++i) row_impl(t[i].c, a[i], v);
}

}  // namespace vorl::dilithium3::detail

VORL_TARGET_END()

#endif
