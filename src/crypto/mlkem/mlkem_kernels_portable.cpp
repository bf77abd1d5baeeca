// The kernels in plain C++ (each vector operation a loop over 16
// lanes, which compilers vectorise with whatever the baseline offers).
#include <cstdint>

#include "crypto/mlkem/mlkem_kernels.h"
#include "crypto/mlkem/mlkem_ntt_tables.h"
#include "crypto/mlkem/mlkem_params.h"
#include "crypto/mlkem/mlkem_poly.h"

#include "crypto/mlkem/mlkem_kernels_impl.h"

namespace vorl::mlkem768::detail {
namespace {

// Supplies the operations the kernels:: templates expect of S. Arguments are passed by value, so
// the two-operand functions overwrite their own copy of a and return it.
struct Portable {
  struct V {
    std::int16_t l[16];
  };
  static V load(const std::int16_t* p) {
    V v;
    for (int i = 0; i < 16; ++i) v.l[i] = p[i];
    return v;
  }
  static void store(std::int16_t* p, V v) {
    for (int i = 0; i < 16; ++i) p[i] = v.l[i];
  }
  static V set1(std::int16_t x) {
    V v;
    for (int i = 0; i < 16; ++i) v.l[i] = x;
    return v;
  }
  static V add(V a, V b) {
    for (int i = 0; i < 16; ++i) a.l[i] = static_cast<std::int16_t>(a.l[i] + b.l[i]);
    return a;
  }
  // Wraps to the low 16 bits. compress() depends on this: it subtracts two products that were
  // themselves cut to 16 bits, and the small remainder still comes out exact.
  static V sub(V a, V b) {
    for (int i = 0; i < 16; ++i) a.l[i] = static_cast<std::int16_t>(a.l[i] - b.l[i]);
    return a;
  }
  static V mullo(V a, V b) {
    for (int i = 0; i < 16; ++i)
      a.l[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(a.l[i]) * static_cast<std::uint16_t>(b.l[i]));
    return a;
  }
  // The product is formed in 32 bits and the shift rounds towards minus infinity: -1 times 1 gives
  // -1, not 0. The Montgomery products subtract two such high halves whose low halves are equal,
  // so the roundings cancel.
  static V mulhi(V a, V b) {
    for (int i = 0; i < 16; ++i) a.l[i] = static_cast<std::int16_t>((static_cast<std::int32_t>(a.l[i]) * b.l[i]) >> 16);
    return a;
  }
  static V band(V a, V b) {
    for (int i = 0; i < 16; ++i) a.l[i] = static_cast<std::int16_t>(a.l[i] & b.l[i]);
    return a;
  }
  // True lanes are -1, so compress() subtracts the mask to raise its quotient by one and adds it
  // to lower the quotient by one.
  static V cmpgt(V a, V b) {
    for (int i = 0; i < 16; ++i) a.l[i] = static_cast<std::int16_t>(-static_cast<int>(a.l[i] > b.l[i]));
    return a;
  }
  template <int n>
  static V srai(V a) {
    for (int i = 0; i < 16; ++i) a.l[i] = static_cast<std::int16_t>(a.l[i] >> n);
    return a;
  }
  // Visits only the pairs above the diagonal; starting c at 0 would swap each pair twice and undo
  // the work.
  static void transpose(V v[16]) {
    for (int r = 0; r < 16; ++r)
      for (int c = r + 1; c < 16; ++c) {
        const std::int16_t t = v[r].l[c];
        v[r].l[c] = v[c].l[r];
        v[c].l[r] = t;
      }
  }
};

// The templates are forced inline, so these wrappers give the table ordinary functions to point
// at.
void ntt_portable(Poly& p) noexcept { kernels::ntt<Portable>(p); }
void invntt_portable(Poly& p) noexcept { kernels::invntt_tomont<Portable>(p); }
void basemul_portable(Poly& out, const Poly* a, const Poly* b, int k) noexcept {
  kernels::basemul_acc<Portable>(out, a, b, k);
}
void compress_portable(std::uint16_t* out, const Poly& p, int d) noexcept { kernels::compress<Portable>(out, p, d); }
void tomont_portable(Poly& p) noexcept { kernels::tomont<Portable>(p); }

void cbd2_portable(Poly& p, const std::uint8_t* buf) noexcept {
  for (int i = 0; i < kN / 8; ++i) {
    // Assembled byte by byte, low byte first, so the result does not depend on the host's byte
    // order.
    const std::uint32_t t = buf[4 * i] | (static_cast<std::uint32_t>(buf[4 * i + 1]) << 8) |
                            (static_cast<std::uint32_t>(buf[4 * i + 2]) << 16) |
                            (static_cast<std::uint32_t>(buf[4 * i + 3]) << 24);
        // Each 4-bit group becomes (x0 + x1) - (y0 + y1).
    const std::uint32_t d = (t & 0x55555555u) + ((t >> 1) & 0x55555555u);
    // Each 2-bit field of d holds a sum of at most 2, so no carry reaches its neighbour, and
    // coefficients lie in [-2, 2]. The group 0111 becomes 0110 in d: x = 2, y = 1, coefficient 1.
    for (int j = 0; j < 8; ++j) {
      const std::int16_t x = static_cast<std::int16_t>((d >> (4 * j)) & 3);
      const std::int16_t y = static_cast<std::int16_t>((d >> (4 * j + 2)) & 3);
      p.c[8 * i + j] = static_cast<std::int16_t>(x - y);
    }
  }
}

void decompress10_portable(Poly& p, const std::uint8_t* in) noexcept {
  for (int i = 0; i < kN / 4; ++i) {
    const std::uint8_t* b = in + 5 * i;
    // Four 10-bit values lie low bits first across five bytes; the mask drops the bits that belong
    // to the next value. With b[1] = 0xff and the rest zero, t0 = 0x300 and t1 = 0x3f.
    const std::uint32_t t0 = (b[0] | (static_cast<std::uint32_t>(b[1]) << 8)) & 0x3ff;
    const std::uint32_t t1 = ((b[1] >> 2) | (static_cast<std::uint32_t>(b[2]) << 6)) & 0x3ff;
    const std::uint32_t t2 = ((b[2] >> 4) | (static_cast<std::uint32_t>(b[3]) << 4)) & 0x3ff;
    const std::uint32_t t3 = ((b[3] >> 6) | (static_cast<std::uint32_t>(b[4]) << 2)) & 0x3ff;
    p.c[4 * i] = decompress_coeff(t0, 10);
    p.c[4 * i + 1] = decompress_coeff(t1, 10);
    p.c[4 * i + 2] = decompress_coeff(t2, 10);
    p.c[4 * i + 3] = decompress_coeff(t3, 10);
  }
}

// Treats the 256 coefficients as a 16x16 row-major matrix. The swap is its own inverse, so one
// entry point serves both directions.
void transpose_portable(Poly& p) noexcept {
  for (int r = 0; r < 16; ++r)
    for (int c = r + 1; c < 16; ++c) {
      const std::int16_t t = p.c[16 * r + c];
      p.c[16 * r + c] = p.c[16 * c + r];
      p.c[16 * c + r] = t;
    }
}

void encode12_portable(std::uint8_t* out, const Poly& p) noexcept {
  for (int i = 0; i < kN / 2; ++i) {
    // freeze() brings each value into [0, q), below 2^12, so the two nibbles in the middle byte
    // cannot overlap: 0x123 and 0x456 give 0x23, 0x61, 0x45.
    const std::uint16_t a = static_cast<std::uint16_t>(freeze(p.c[2 * i]));
    const std::uint16_t b = static_cast<std::uint16_t>(freeze(p.c[2 * i + 1]));
    out[3 * i] = static_cast<std::uint8_t>(a);
    out[3 * i + 1] = static_cast<std::uint8_t>((a >> 8) | (b << 4));
    out[3 * i + 2] = static_cast<std::uint8_t>(b >> 4);
  }
}

void decode12_portable(Poly& p, const std::uint8_t* in) noexcept {
  for (int i = 0; i < kN / 2; ++i) {
    const std::int16_t a = static_cast<std::int16_t>(in[3 * i] | ((in[3 * i + 1] & 0x0f) << 8));
    const std::int16_t b = static_cast<std::int16_t>((in[3 * i + 1] >> 4) | (in[3 * i + 2] << 4));
        // Values are below 2^12 < 2q: one conditional subtraction, by mask.
    const std::int16_t ra = static_cast<std::int16_t>(a - kQ);
    const std::int16_t rb = static_cast<std::int16_t>(b - kQ);
    // A negative difference shifts to all ones and gets q back; otherwise the mask is zero. So 100
    // stays 100, 3329 becomes 0 and 4095 becomes 766.
    p.c[2 * i] = static_cast<std::int16_t>(ra + ((ra >> 15) & kQ));
    p.c[2 * i + 1] = static_cast<std::int16_t>(rb + ((rb >> 15) & kQ));
  }
}

// Gathers the verdict over all pairs with no early exit; 3328 passes and 3329 fails.
bool decode12_is_canonical_portable(const std::uint8_t* in) noexcept {
  unsigned bad = 0;
  for (int i = 0; i < kN / 2; ++i) {
    const unsigned a = in[3 * i] | ((in[3 * i + 1] & 0x0fu) << 8);
    const unsigned b = (in[3 * i + 1] >> 4) | (static_cast<unsigned>(in[3 * i + 2]) << 4);
    bad |=
        static_cast<unsigned>(a >= static_cast<unsigned>(kQ)) | static_cast<unsigned>(b >= static_cast<unsigned>(kQ));
  }
  return bad == 0;
}

}  // namespace

// Continues from any filled count, and leaves one or two trailing bytes unread. A result below kN
// means the buffer ran out first.
int rej_uniform_portable(Poly& out, int filled, const std::uint8_t* buf, std::size_t len) noexcept {
  for (std::size_t pos = 0; filled < kN && pos + 3 <= len; pos += 3) {
    const std::uint16_t d1 = static_cast<std::uint16_t>(buf[pos] | ((buf[pos + 1] & 0x0f) << 8));
    const std::uint16_t d2 = static_cast<std::uint16_t>((buf[pos + 1] >> 4) | (buf[pos + 2] << 4));
    if (d1 < kQ) out.c[filled++] = static_cast<std::int16_t>(d1);
    // The first value may just have taken the last slot, so the room is checked again: from filled
    // = 255 with both below q, only d1 is stored.
    if (d2 < kQ && filled < kN) out.c[filled++] = static_cast<std::int16_t>(d2);
  }
  return filled;
}

// Inputs must be below 2^10, since higher bits would spill into the next value's bits. For y[0] =
// 0x3ff and y[1] = 1 the first two bytes are 0xff and 0x07.
void encode10_portable(std::uint8_t* out, const std::uint16_t* t) noexcept {
  for (int i = 0; i < kN / 4; ++i) {
    const std::uint16_t* y = t + 4 * i;
    out[5 * i] = static_cast<std::uint8_t>(y[0]);
    out[5 * i + 1] = static_cast<std::uint8_t>((y[0] >> 8) | (y[1] << 2));
    out[5 * i + 2] = static_cast<std::uint8_t>((y[1] >> 6) | (y[2] << 4));
    out[5 * i + 3] = static_cast<std::uint8_t>((y[2] >> 4) | (y[3] << 6));
    out[5 * i + 4] = static_cast<std::uint8_t>(y[3] >> 2);
  }
}

// Entries are positional and must follow the field order of Kernels. Several share a signature,
// such as ntt, transpose and tomont, so swapping those would still compile.
const Kernels kPortableKernels = {
    ntt_portable,          invntt_portable,    basemul_portable,  compress_portable, cbd2_portable,
    decompress10_portable, transpose_portable, encode12_portable, decode12_portable, decode12_is_canonical_portable,
    rej_uniform_portable,  encode10_portable,  tomont_portable};

}  // namespace vorl::mlkem768::detail
