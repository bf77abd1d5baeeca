// The kernels in AVX2. Compiled for AVX2 by a target pragma rather
// than a global flag, and reached only through the runtime CPU check in
// mlkem_ntt.cpp. Every header is included before the pragma except the
// kernel templates, and everything defined here has internal linkage apart
// from the kernel table, so no AVX2 instruction can leak into shared code.
#include <cstdint>
#include <cstring>

#include "crypto/mlkem/mlkem_kernels.h"
#include "crypto/mlkem/mlkem_ntt_tables.h"
#include "crypto/mlkem/mlkem_params.h"
#include "crypto/target_region.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

VORL_TARGET_BEGIN("avx2")

#include "crypto/mlkem/mlkem_kernels_impl.h"

namespace vorl::mlkem768::detail {
namespace {

struct Avx2 {
  using V = __m256i;
  static V load(const std::int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(std::int16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static V set1(std::int16_t x) { return _mm256_set1_epi16(x); }
  static V add(V a, V b) { return _mm256_add_epi16(a, b); }
  static V sub(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V mullo(V a, V b) { return _mm256_mullo_epi16(a, b); }
  static V mulhi(V a, V b) { return _mm256_mulhi_epi16(a, b); }
  static V band(V a, V b) { return _mm256_and_si256(a, b); }
  static V cmpgt(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
  template <int n>
  static V srai(V a) {
    return _mm256_srai_epi16(a, n);
  }

    // 8x8 transpose of 16-bit elements inside each 128-bit half.
  static void transpose8(V* a) {
    const V b0 = _mm256_unpacklo_epi16(a[0], a[1]), b1 = _mm256_unpackhi_epi16(a[0], a[1]);
    const V b2 = _mm256_unpacklo_epi16(a[2], a[3]), b3 = _mm256_unpackhi_epi16(a[2], a[3]);
    const V b4 = _mm256_unpacklo_epi16(a[4], a[5]), b5 = _mm256_unpackhi_epi16(a[4], a[5]);
    const V b6 = _mm256_unpacklo_epi16(a[6], a[7]), b7 = _mm256_unpackhi_epi16(a[6], a[7]);
    const V c0 = _mm256_unpacklo_epi32(b0, b2), c1 = _mm256_unpackhi_epi32(b0, b2);
    const V c2 = _mm256_unpacklo_epi32(b1, b3), c3 = _mm256_unpackhi_epi32(b1, b3);
    const V c4 = _mm256_unpacklo_epi32(b4, b6), c5 = _mm256_unpackhi_epi32(b4, b6);
    const V c6 = _mm256_unpacklo_epi32(b5, b7), c7 = _mm256_unpackhi_epi32(b5, b7);
    a[0] = _mm256_unpacklo_epi64(c0, c4);
    a[1] = _mm256_unpackhi_epi64(c0, c4);
    a[2] = _mm256_unpacklo_epi64(c1, c5);
    a[3] = _mm256_unpackhi_epi64(c1, c5);
    a[4] = _mm256_unpacklo_epi64(c2, c6);
    a[5] = _mm256_unpackhi_epi64(c2, c6);
    a[6] = _mm256_unpacklo_epi64(c3, c7);
    a[7] = _mm256_unpackhi_epi64(c3, c7);
  }

    // Row r, lane c -> row c, lane r: swap 128-bit halves between rows r and
    // r + 8, then transpose the 8x8 blocks inside each half.
  static void transpose(V v[16]) {
    V x[16];
    for (int r = 0; r < 8; ++r) {
      x[r] = _mm256_permute2x128_si256(v[r], v[r + 8], 0x20);
      x[r + 8] = _mm256_permute2x128_si256(v[r], v[r + 8], 0x31);
    }
    transpose8(x);
    transpose8(x + 8);
    for (int r = 0; r < 16; ++r) v[r] = x[r];
  }
};

void ntt_avx2(Poly& p) noexcept { kernels::ntt<Avx2>(p); }
void invntt_avx2(Poly& p) noexcept { kernels::invntt_tomont<Avx2>(p); }
void basemul_avx2(Poly& out, const Poly* a, const Poly* b, int k) noexcept { kernels::basemul_acc<Avx2>(out, a, b, k); }
void compress_avx2(std::uint16_t* out, const Poly& p, int d) noexcept { kernels::compress<Avx2>(out, p, d); }
void tomont_avx2(Poly& p) noexcept { kernels::tomont<Avx2>(p); }

// SamplePolyCBD_2: 16 bytes give 32 coefficients, byte l giving coefficients
// 2l (low nibble) and 2l + 1 (high nibble).
void cbd2_avx2(Poly& p, const std::uint8_t* buf) noexcept {
  const __m256i low_nibble = _mm256_set1_epi16(0x0f), one = _mm256_set1_epi16(1);
  auto centred = [one](__m256i n) {
    const __m256i x = _mm256_add_epi16(_mm256_and_si256(n, one), _mm256_and_si256(_mm256_srli_epi16(n, 1), one));
    const __m256i y = _mm256_add_epi16(_mm256_and_si256(_mm256_srli_epi16(n, 2), one),
                                       _mm256_and_si256(_mm256_srli_epi16(n, 3), one));
    return _mm256_sub_epi16(x, y);
  };
  for (int i = 0; i < 8; ++i) {
    const __m256i bytes = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 16 * i)));
    const __m256i lo = centred(_mm256_and_si256(bytes, low_nibble));
    const __m256i hi = centred(_mm256_srli_epi16(bytes, 4));
    const __m256i a = _mm256_unpacklo_epi16(lo, hi);  // coefficients 0-7 | 16-23
    const __m256i b = _mm256_unpackhi_epi16(lo, hi);  // coefficients 8-15 | 24-31
    Avx2::store(p.c + 32 * i, _mm256_permute2x128_si256(a, b, 0x20));
    Avx2::store(p.c + 32 * i + 16, _mm256_permute2x128_si256(a, b, 0x31));
  }
}

// Decompress_10(ByteDecode_10(in)): 20 bytes give 16 coefficients. Each
// 128-bit half takes 10 bytes; every 16-bit lane picks the two bytes holding
// its value, a multiplication aligns the value's top bit with bit 15, and a
// rounding multiplication by q finishes: mulhrs(y * 32, q) = (y q + 512) >> 10.
void decompress10_avx2(Poly& p, const std::uint8_t* in) noexcept {
  const __m256i pick =
      _mm256_setr_epi8(0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9, 0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9);
  const __m256i align = _mm256_setr_epi16(64, 16, 4, 1, 64, 16, 4, 1, 64, 16, 4, 1, 64, 16, 4, 1);
  const __m256i q = _mm256_set1_epi16(kQ);
  alignas(16) std::uint8_t tail[26] = {};
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t* src = in + 20 * i;
    if (i == 15) {  // the last group must not read past the 320 bytes
      for (int j = 0; j < 20; ++j) tail[j] = src[j];
      src = tail;
    }
    const __m256i raw =
        _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(src + 10), reinterpret_cast<const __m128i*>(src));
    __m256i y = _mm256_shuffle_epi8(raw, pick);
    y = _mm256_srli_epi16(_mm256_mullo_epi16(y, align), 6);
    Avx2::store(p.c + 16 * i, _mm256_mulhrs_epi16(_mm256_slli_epi16(y, 5), q));
  }
}

void transpose_avx2(Poly& p) noexcept {
  __m256i v[16];
  for (int r = 0; r < 16; ++r) v[r] = Avx2::load(p.c + 16 * r);
  Avx2::transpose(v);
  for (int r = 0; r < 16; ++r) Avx2::store(p.c + 16 * r, v[r]);
}

// Canonical representative in [0, q): the same Barrett step as freeze().
__m256i freeze_avx2(__m256i x) {
  x = kernels::barrett<Avx2>(x);
  return _mm256_add_epi16(x, _mm256_and_si256(_mm256_srai_epi16(x, 15), _mm256_set1_epi16(kQ)));
}

// ByteEncode_12: pairs of values become 24-bit words (a + 4096 b by one
// multiply-add), whose three low bytes are gathered to the front of each half
// and the two halves joined into 24 contiguous bytes.
void encode12_avx2(std::uint8_t* out, const Poly& p) noexcept {
  const __m256i pair = _mm256_set1_epi32(1 | (4096 << 16));
  const __m256i gather = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                          9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  for (int i = 0; i < 16; ++i) {
    __m256i w = _mm256_madd_epi16(freeze_avx2(Avx2::load(p.c + 16 * i)), pair);
    w = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(w, gather), join);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24 * i), _mm256_castsi256_si128(w));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 24 * i + 16), _mm256_extracti128_si256(w, 1));
  }
}

// ByteDecode_12 of 24 bytes into 16 lanes (values below 2^12, not reduced).
// Reads exactly the 24 bytes; each half takes 12 of them, every lane the two
// bytes holding its value, then even lanes keep the low 12 bits and odd lanes
// drop the low 4.
__m256i unpack12(const std::uint8_t* in) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 16));
    // Bytes 0-15 in the low half, 8-23 in the high half.
  const __m256i v = _mm256_permute4x64_epi64(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), 0x94);
  const __m256i pick = _mm256_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11, 4, 5, 5, 6, 7, 8, 8, 9, 10,
                                        11, 11, 12, 13, 14, 14, 15);
  const __m256i y = _mm256_shuffle_epi8(v, pick);
  return _mm256_blend_epi16(_mm256_and_si256(y, _mm256_set1_epi16(0x0fff)), _mm256_srli_epi16(y, 4), 0xaa);
}

void decode12_avx2(Poly& p, const std::uint8_t* in) noexcept {
  const __m256i q = _mm256_set1_epi16(kQ);
  for (int i = 0; i < 16; ++i) {
    const __m256i r = _mm256_sub_epi16(unpack12(in + 24 * i), q);
    Avx2::store(p.c + 16 * i, _mm256_add_epi16(r, _mm256_and_si256(_mm256_srai_epi16(r, 15), q)));
  }
}

bool decode12_is_canonical_avx2(const std::uint8_t* in) noexcept {
  const __m256i top = _mm256_set1_epi16(kQ - 1);
  __m256i bad = _mm256_setzero_si256();
  for (int i = 0; i < 16; ++i) bad = _mm256_or_si256(bad, _mm256_cmpgt_epi16(unpack12(in + 24 * i), top));
  return _mm256_testz_si256(bad, bad) != 0;
}

// For each 8-bit acceptance mask: the byte shuffle that moves the accepted
// 16-bit lanes to the front, and how many there are. Indexed by public data
// only (the matrix is derived from the public seed).
struct RejTable {
  alignas(16) std::uint8_t shuffle[256][16];
  std::uint8_t count[256];
};

constexpr RejTable make_rej_table() {
  RejTable t{};
  for (int m = 0; m < 256; ++m) {
    int n = 0;
    for (int lane = 0; lane < 8; ++lane)
      if ((m >> lane) & 1) {
        t.shuffle[m][2 * n] = static_cast<std::uint8_t>(2 * lane);
        t.shuffle[m][2 * n + 1] = static_cast<std::uint8_t>(2 * lane + 1);
        ++n;
      }
    for (int j = 2 * n; j < 16; ++j) t.shuffle[m][j] = 0x80;
    t.count[m] = static_cast<std::uint8_t>(n);
  }
  return t;
}

constexpr RejTable kRejTable = make_rej_table();

int rej_uniform_avx2(Poly& out, int filled, const std::uint8_t* buf, std::size_t len) noexcept {
  const __m256i bound = _mm256_set1_epi16(kQ);
  std::size_t pos = 0;
    // Each step writes 16 lanes at most: stop while a full step still fits.
  for (; filled <= kN - 16 && pos + 24 <= len; pos += 24) {
    const __m256i x = unpack12(buf + pos);
    const __m256i good = _mm256_cmpgt_epi16(bound, x);
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(good, good)));
    const unsigned m0 = mask & 0xff, m1 = (mask >> 16) & 0xff;
    const __m128i lo = _mm_shuffle_epi8(_mm256_castsi256_si128(x),
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(kRejTable.shuffle[m0])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.c + filled), lo);
    filled += kRejTable.count[m0];
    const __m128i hi = _mm_shuffle_epi8(_mm256_extracti128_si256(x, 1),
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(kRejTable.shuffle[m1])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.c + filled), hi);
    filled += kRejTable.count[m1];
  }
  return rej_uniform_portable(out, filled, buf + pos, len - pos);
}

}  // namespace

// ByteEncode_10: sixteen values give 20 bytes. Pairs are joined into 20-bit values in 32-bit
// lanes (one multiply-add), pairs of those into 40-bit values in 64-bit lanes, whose five low
// bytes a shuffle gathers at the front of each 128-bit half: ten bytes per half.
void encode10_avx2(std::uint8_t* out, const std::uint16_t* t) noexcept {
  const __m256i join = _mm256_set1_epi32((1 << 26) | 1);  // 16-bit pairs: lo + hi * 2^10
  const __m256i low32 = _mm256_set1_epi64x(0xffffffff);
  const __m256i gather = _mm256_setr_epi8(0, 1, 2, 3, 4, 8, 9, 10, 11, 12, -1, -1, -1, -1, -1, -1,  //
                                          0, 1, 2, 3, 4, 8, 9, 10, 11, 12, -1, -1, -1, -1, -1, -1);
  for (int i = 0; i < kN / 16; ++i) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + 16 * i));
    const __m256i pairs = _mm256_madd_epi16(v, join);
    const __m256i quads =
        _mm256_or_si256(_mm256_and_si256(pairs, low32), _mm256_slli_epi64(_mm256_srli_epi64(pairs, 32), 20));
    const __m256i bytes = _mm256_shuffle_epi8(quads, gather);
    const __m128i lo = _mm256_castsi256_si128(bytes);
    const __m128i hi = _mm256_extracti128_si256(bytes, 1);
    std::uint8_t* o = out + 20 * i;
    if (i + 1 < kN / 16) {
            // Sixteen-byte stores, each one's last six bytes rewritten by the next store.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 10), hi);
    } else {
      alignas(16) std::uint8_t tail[32];
      _mm_store_si128(reinterpret_cast<__m128i*>(tail), lo);
      _mm_store_si128(reinterpret_cast<__m128i*>(tail + 16), hi);
      std::memcpy(o, tail, 10);
      std::memcpy(o + 10, tail + 16, 10);
    }
  }
}

const Kernels kAvx2Kernels = {
    ntt_avx2,          invntt_avx2,    basemul_avx2,  compress_avx2, cbd2_avx2,
    decompress10_avx2, transpose_avx2, encode12_avx2, decode12_avx2, decode12_is_canonical_avx2,
    rej_uniform_avx2,  encode10_avx2,  tomont_avx2};

}  // namespace vorl::mlkem768::detail

VORL_TARGET_END()

#endif
