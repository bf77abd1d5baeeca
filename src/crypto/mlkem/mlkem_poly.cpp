/*
 * Implements coefficient arithmetic and the byte formats, partly through the active kernels and
 * partly in portable loops. Compression runs in two steps, rounding into a temporary array of
 * d-bit values and then packing them; the temporary is wiped because it can reveal secrets.
 */
#include "crypto/mlkem/mlkem_poly.h"

#include "crypto/mlkem/mlkem_kernels.h"
#include "crypto/mlkem/mlkem_ntt.h"
#include "crypto/wipe.h"

namespace vorl::mlkem768::detail {

// Works index by index, so r may be the same object as a or b; callers rely on this to accumulate
// in place.
void poly_add(Poly& r, const Poly& a, const Poly& b) noexcept {
  for (int i = 0; i < kN; ++i) r.c[i] = static_cast<std::int16_t>(a.c[i] + b.c[i]);
}

void poly_sub(Poly& r, const Poly& a, const Poly& b) noexcept {
  for (int i = 0; i < kN; ++i) r.c[i] = static_cast<std::int16_t>(a.c[i] - b.c[i]);
}

void poly_tomont(Poly& p) noexcept { active_kernels().tomont(p); }

void poly_encode12(std::uint8_t out[kPolyBytes], const Poly& p) noexcept { active_kernels().encode12(out, p); }

void poly_decode12(Poly& p, const std::uint8_t in[kPolyBytes]) noexcept { active_kernels().decode12(p, in); }

bool poly_decode12_is_canonical(const std::uint8_t in[kPolyBytes]) noexcept {
  return active_kernels().decode12_is_canonical(in);
}

void poly_compress10(std::uint8_t out[320], const Poly& p) noexcept {
  std::uint16_t t[kN];
  compress(t, p, 10);
  active_kernels().encode10(out, t);
  vorl::crypto::secure_wipe(t, sizeof t);  // re-encryption in decapsulation depends on secrets
}

void poly_decompress10(Poly& p, const std::uint8_t in[320]) noexcept { active_kernels().decompress10(p, in); }

void poly_compress4(std::uint8_t out[128], const Poly& p) noexcept {
  std::uint16_t t[kN];
  compress(t, p, 4);
  // The even coefficient takes the low nibble: values 3 and 10 pack to 0xa3.
  for (int i = 0; i < kN / 2; ++i) out[i] = static_cast<std::uint8_t>(t[2 * i] | (t[2 * i + 1] << 4));
  vorl::crypto::secure_wipe(t, sizeof t);
}

void poly_decompress4(Poly& p, const std::uint8_t in[128]) noexcept {
  for (int i = 0; i < kN / 2; ++i) {
    // For example, nibble 10 gives (10 * 3329 + 8) >> 4 = 2081.
    p.c[2 * i] = decompress_coeff(in[i] & 0x0fu, 4);
    p.c[2 * i + 1] = decompress_coeff(in[i] >> 4, 4);
  }
}

void poly_from_message(Poly& p, const std::uint8_t msg[32]) noexcept {
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 8; ++j) {
      // Bit 1 gives mask -1 and so 1665, bit 0 gives 0, without branching on the secret message.
      const std::int16_t mask = static_cast<std::int16_t>(-static_cast<std::int16_t>((msg[i] >> j) & 1));
      p.c[8 * i + j] = static_cast<std::int16_t>(mask & ((kQ + 1) / 2));
    }
}

void poly_to_message(std::uint8_t msg[32], const Poly& p) noexcept {
  std::uint16_t t[kN];
  // Yields 1 for residues 833..2496, those nearer to q/2 than to 0 mod q: 1700 gives (3400 + 1664)
  // / 3329 = 1, while 800 gives 0. This absorbs the decryption noise.
  compress(t, p, 1);
  for (int i = 0; i < 32; ++i) {
    std::uint32_t byte = 0;
    for (int j = 0; j < 8; ++j) byte |= static_cast<std::uint32_t>(t[8 * i + j]) << j;
    msg[i] = static_cast<std::uint8_t>(byte);
  }
  vorl::crypto::secure_wipe(t, sizeof t);
}

}  // namespace vorl::mlkem768::detail
