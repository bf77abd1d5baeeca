// Rounding, reduction and encodings of ML-KEM coefficients against their
// definitions, over every input.
#include "crypto/mlkem/mlkem_poly.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

using namespace vorl::mlkem768::detail;

TEST(MlKemPoly, CompressIsRoundedDivision) {
  for (int d : {1, 4, 10, 11}) {
    for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(kQ); ++x) {
            // round(2^d x / q) with q odd never ties: floor((2^(d+1) x + q) / 2q).
      const std::uint32_t want = (((x << (d + 1)) + kQ) / (2 * kQ)) % (1u << d);
      ASSERT_EQ(compress_coeff(x, d), want) << "d=" << d << " x=" << x;
    }
  }
}

TEST(MlKemPoly, DecompressIsRoundedProduct) {
  for (int d : {1, 4, 10}) {
    for (std::uint32_t y = 0; y < (1u << d); ++y) {
      // Halves round up: for d = 1 and y = 1 the exact value is 1664.5, and (6658 + 2) / 4 gives
      // 1665.
      const std::uint32_t want = (2 * y * kQ + (1u << d)) / (1u << (d + 1));  // round(q y / 2^d)
      ASSERT_EQ(static_cast<std::uint32_t>(decompress_coeff(y, d)), want) << "d=" << d << " y=" << y;
    }
  }
}

TEST(MlKemPoly, FreezeGivesCanonicalRepresentative) {
  for (int x = -32768; x <= 32767; ++x) {
    const int want = ((x % kQ) + kQ) % kQ;
    ASSERT_EQ(freeze(static_cast<std::int16_t>(x)), want) << x;
  }
}

TEST(MlKemPoly, Decode12ReducesAndEncode12RoundTrips) {
  std::uint8_t bytes[kPolyBytes];
  for (std::size_t i = 0; i < kPolyBytes; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  // The byte pattern contains 12-bit values of q or more, so decoding has something to reduce.
  // Encoding the reduced polynomial again must then give a canonical form.
  EXPECT_FALSE(poly_decode12_is_canonical(bytes));
  Poly p;
  poly_decode12(p, bytes);
  for (int i = 0; i < kN; ++i) {
    const int raw = i % 2 == 0 ? bytes[3 * (i / 2)] | ((bytes[3 * (i / 2) + 1] & 0x0f) << 8)
                               : (bytes[3 * (i / 2) + 1] >> 4) | (bytes[3 * (i / 2) + 2] << 4);
    ASSERT_EQ(p.c[i], raw % kQ) << i;
  }
  std::uint8_t again[kPolyBytes];
  poly_encode12(again, p);
  EXPECT_TRUE(poly_decode12_is_canonical(again));
  Poly q;
  poly_decode12(q, again);
  for (int i = 0; i < kN; ++i) ASSERT_EQ(p.c[i], q.c[i]);
}

TEST(MlKemPoly, MessageRoundTripsThroughNoise) {
  std::uint8_t msg[32], out[32];
  for (int i = 0; i < 32; ++i) msg[i] = static_cast<std::uint8_t>(0xa5 ^ (i * 29));
  Poly p;
  poly_from_message(p, msg);
  // Noise of 830 stays just below q / 4 = 832.25, so bits survive: a one at 1665 falls to 835 and
  // still rounds to 1, a zero at 830 still rounds to 0. The added -q, 0 or q checks that the
  // decoder accepts unreduced and negative coefficients.
  for (int i = 0; i < kN; ++i) p.c[i] = static_cast<std::int16_t>(p.c[i] + (i % 2 ? 830 : -830) + kQ * (i % 3 - 1));
  poly_to_message(out, p);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], msg[i]) << i;
}

}  // namespace
