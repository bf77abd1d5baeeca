// The Dilithium3 transforms in AVX2, compiled by a target pragma (not a global -mavx2) so the
// rest of the program runs on any x86-64; dilithium3_ntt.cpp calls these only after a runtime
// CPU check. Same butterflies, same Montgomery reduction and so bit-identical results as the
// portable kernels. Everything after the pragma has internal linkage except the entry points.
#include "crypto/dilithium/dilithium3_ntt.h"

#if defined(__x86_64__)

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

#include "crypto/dilithium/dilithium3_ntt_kernels.h"

namespace vorl::dilithium3::detail {
namespace {

// Factors of the three short levels, laid out for the lane order used below (see Block16).
struct ShortLevelZetas {
  alignas(32) std::int32_t len4[16][8];
  alignas(32) std::int32_t len2[16][8];
  alignas(32) std::int32_t len1[16][8];
};

// forward: factor of block b at level len is zetas[128/len + b]; inverse: invzetas[256 - 256/len + b].
constexpr ShortLevelZetas make_short_zetas(const std::array<std::int32_t, kN>& z, bool inverse) {
  ShortLevelZetas s{};
  const int base4 = inverse ? 192 : 32;
  const int base2 = inverse ? 128 : 64;
  const int base1 = inverse ? 0 : 128;
  for (int m = 0; m < 16; ++m) {
    for (int i = 0; i < 8; ++i) {
      s.len4[m][i] = z[base4 + 2 * m + i / 4];
      s.len2[m][i] = z[base2 + 4 * m + i / 2];
      s.len1[m][i] = z[base1 + 8 * m + i];
    }
  }
  return s;
}

constexpr ShortLevelZetas kForwardShort = make_short_zetas(kZetas, false);
constexpr ShortLevelZetas kInverseShort = make_short_zetas(kInvZetas, true);

// a * b * 2^-32 mod q on eight signed lanes, exactly as kernel_mont(int64(a) * b).
inline __m256i mont_mul(__m256i a, __m256i b) {
  const __m256i q = _mm256_set1_epi32(kQ);
  const __m256i qinv = _mm256_set1_epi32(kQInv);
  __m256i even = _mm256_mul_epi32(a, b);
  __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
  const __m256i te = _mm256_mul_epi32(_mm256_mul_epi32(even, qinv), q);
  const __m256i to = _mm256_mul_epi32(_mm256_mul_epi32(odd, qinv), q);
  even = _mm256_srli_epi64(_mm256_sub_epi64(even, te), 32);
  odd = _mm256_sub_epi64(odd, to);
  return _mm256_blend_epi32(even, odd, 0xAA);
}

inline __m256i load(const std::int32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store(std::int32_t* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }

// Cooley-Tukey butterfly: (lo, hi) <- (lo + z hi, lo - z hi).
inline void ct(__m256i& lo, __m256i& hi, __m256i z) {
  const __m256i t = mont_mul(hi, z);
  hi = _mm256_sub_epi32(lo, t);
  lo = _mm256_add_epi32(lo, t);
}

// Gentleman-Sande butterfly: (lo, hi) <- (lo + hi, z (lo - hi)).
inline void gs(__m256i& lo, __m256i& hi, __m256i z) {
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

void ntt_impl(std::int32_t* a) {
  for (int len = 128, k = 1; len >= 8; len >>= 1) {
    for (int start = 0; start < kN; start += 2 * len, ++k) {
      const __m256i z = _mm256_set1_epi32(kZetas[k]);
      for (int j = start; j < start + len; j += 8) {
        __m256i lo = load(a + j);
        __m256i hi = load(a + j + len);
        ct(lo, hi, z);
        store(a + j, lo);
        store(a + j + len, hi);
      }
    }
  }
  for (int m = 0; m < 16; ++m) {
    __m256i x, y;
    natural_to_len4(load(a + 16 * m), load(a + 16 * m + 8), x, y);
    ct(x, y, load(kForwardShort.len4[m]));
    swap_len4_len2(x, y);
    ct(x, y, load(kForwardShort.len2[m]));
    swap_len2_len1(x, y);
    ct(x, y, load(kForwardShort.len1[m]));
    swap_len2_len1(x, y);
    swap_len4_len2(x, y);
    __m256i lo, hi;
    len4_to_natural(x, y, lo, hi);
    store(a + 16 * m, lo);
    store(a + 16 * m + 8, hi);
  }
}

void invntt_impl(std::int32_t* a) {
  for (int m = 0; m < 16; ++m) {
    __m256i x, y;
    natural_to_len4(load(a + 16 * m), load(a + 16 * m + 8), x, y);
    swap_len4_len2(x, y);
    swap_len2_len1(x, y);
    gs(x, y, load(kInverseShort.len1[m]));
    swap_len2_len1(x, y);
    gs(x, y, load(kInverseShort.len2[m]));
    swap_len4_len2(x, y);
    gs(x, y, load(kInverseShort.len4[m]));
    __m256i lo, hi;
    len4_to_natural(x, y, lo, hi);
    store(a + 16 * m, lo);
    store(a + 16 * m + 8, hi);
  }
  for (int len = 8; len < kN; len <<= 1) {
    const std::int32_t* zetas = kInvZetas.data() + (kN - kN / len);
    for (int start = 0, b = 0; start < kN; start += 2 * len, ++b) {
      const __m256i z = _mm256_set1_epi32(zetas[b]);
      for (int j = start; j < start + len; j += 8) {
        __m256i lo = load(a + j);
        __m256i hi = load(a + j + len);
        gs(lo, hi, z);
        store(a + j, lo);
        store(a + j + len, hi);
      }
    }
  }
  const __m256i f = _mm256_set1_epi32(kInvScale);
  for (int j = 0; j < kN; j += 8) store(a + j, mont_mul(load(a + j), f));
}

}  // namespace

void ntt_avx2(Poly& a) { ntt_impl(a.c); }
void invntt_tomont_avx2(Poly& a) { invntt_impl(a.c); }
void pointwise_montgomery_avx2(Poly& r, const Poly& a, const Poly& b) { kernel_pointwise(r.c, a.c, b.c); }
void matrix_multiply_avx2(PolyVecK& t, const Matrix& a, const PolyVecL& v) {
  for (int i = 0; i < kK; ++i) kernel_row(t[i].c, a[i], v);
}

}  // namespace vorl::dilithium3::detail

#pragma GCC pop_options

#endif
