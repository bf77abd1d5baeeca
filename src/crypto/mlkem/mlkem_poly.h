// Internal: coefficient-wise arithmetic, byte encodings and compression of
// ML-KEM polynomials (ByteEncode, ByteDecode, Compress, Decompress of
// FIPS 203, 4.2.1).
// Nothing here branches on or indexes by a coefficient value: the rounding
// divisions are multiplications by precomputed reciprocals.
#ifndef VORL_CRYPTO_MLKEM_POLY_H
#define VORL_CRYPTO_MLKEM_POLY_H

#include <cstdint>

#include "crypto/mlkem/mlkem_params.h"

namespace vorl::mlkem768::detail {

// r = a + b, r = a - b (no reduction; callers keep within int16).
void poly_add(Poly& r, const Poly& a, const Poly& b) noexcept;
void poly_sub(Poly& r, const Poly& a, const Poly& b) noexcept;

// Multiplies every coefficient by 2^16 mod q (result below q in magnitude).
void poly_tomont(Poly& p) noexcept;

// ByteEncode_12 of p (any representatives of magnitude below 2^15); out has
// 384 bytes. Coefficients are reduced to [0, q) first.
void poly_encode12(std::uint8_t out[kPolyBytes], const Poly& p) noexcept;

// ByteDecode_12 of 384 bytes, each value reduced mod q (so that a malformed
// key cannot push arithmetic out of range).
void poly_decode12(Poly& p, const std::uint8_t in[kPolyBytes]) noexcept;

// True when every 12-bit value of the 384 bytes is below q, i.e. when
// ByteEncode_12(ByteDecode_12(in)) == in. Examines public data only.
[[nodiscard]] bool poly_decode12_is_canonical(const std::uint8_t in[kPolyBytes]) noexcept;

// ByteEncode_du(Compress_du(p)) for du = 10 (320 bytes) and
// ByteEncode_dv(Compress_dv(p)) for dv = 4 (128 bytes).
void poly_compress10(std::uint8_t out[320], const Poly& p) noexcept;
void poly_compress4(std::uint8_t out[128], const Poly& p) noexcept;

// Decompress_du(ByteDecode_du(in)) and the same for dv; outputs in [0, q).
void poly_decompress10(Poly& p, const std::uint8_t in[320]) noexcept;
void poly_decompress4(Poly& p, const std::uint8_t in[128]) noexcept;

// Decompress_1(ByteDecode_1(msg)): each bit becomes 0 or (q + 1) / 2.
void poly_from_message(Poly& p, const std::uint8_t msg[32]) noexcept;

// ByteEncode_1(Compress_1(p)).
void poly_to_message(std::uint8_t msg[32], const Poly& p) noexcept;

// Compress_d(x) for x in [0, q) and 1 <= d <= 11: round(2^d * x / q) mod 2^d.
// Scalar definition that the vector kernels are tested against.
[[nodiscard]] inline std::uint32_t compress_coeff(std::uint32_t x, int d) noexcept {
    // floor(n / q) == (n * ceil(2^35 / q)) >> 35 for every n < 2^23.
  const std::uint64_t n = (static_cast<std::uint64_t>(x) << d) + (kQ / 2);
  return static_cast<std::uint32_t>((n * 10321340u) >> 35) & ((1u << d) - 1);
}

// Decompress_d(y) = round(q * y / 2^d) for y < 2^d.
[[nodiscard]] inline std::int16_t decompress_coeff(std::uint32_t y, int d) noexcept {
  return static_cast<std::int16_t>((y * kQ + (1u << (d - 1))) >> d);
}

// The representative of x in [0, q), for any int16 x.
[[nodiscard]] inline std::int16_t freeze(std::int16_t x) noexcept {
  const std::int32_t t = (20159 * static_cast<std::int32_t>(x) + (1 << 25)) >> 26;
  std::int16_t r = static_cast<std::int16_t>(x - t * kQ);  // in (-q/2, q/2]
  r = static_cast<std::int16_t>(r + ((r >> 15) & kQ));
  return r;
}

}  // namespace vorl::mlkem768::detail

#endif  // VORL_CRYPTO_MLKEM_POLY_H
