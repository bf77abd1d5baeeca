/*
 * Expands seeds into polynomials by reading a SHAKE stream for each one; all but the challenge
 * append a two-byte nonce to the seed to get separate streams. Matrix entries and secrets keep
 * only the stream values in range and squeeze more until the polynomial is full, while masks
 * unpack a fixed number of bytes without rejection. The challenge is built by a shuffle that
 * places signed ones. Byte order and draw order determine the output, so changing either changes
 * the polynomials.
 */
#include "crypto/dilithium3_sample.h"

#include <array>
#include <cstddef>

#include "crypto/dilithium3_packing.h"
#include "crypto/keccak.h"
#include "crypto/wipe.h"

namespace vorl::dilithium3::detail {
namespace {

using crypto::Keccak;

constexpr std::size_t kShake128Rate = 168;
constexpr std::size_t kShake256Rate = 136;

void uniform_poly(Poly& a, std::span<const std::uint8_t, kSeedBytes> rho, std::uint16_t nonce) {
  Keccak xof = Keccak::shake128();
  xof.absorb(rho);
  const std::array<std::uint8_t, 2> n{static_cast<std::uint8_t>(nonce), static_cast<std::uint8_t>(nonce >> 8)};
  xof.absorb(n);
  // Five blocks give the 256 coefficients with probability above 99%; more are drawn on demand.
  std::array<std::uint8_t, 5 * kShake128Rate> buf;
  xof.squeeze(buf);
  std::size_t len = buf.size();
  std::size_t pos = 0;
  int count = 0;
  while (count < kN) {
    // Since 840 and 168 are both multiples of 3, the buffer runs out exactly and the tail is empty
    // here.
    if (len - pos < 3) {
      // Keep the unread tail and append one more block.
      const std::size_t tail = len - pos;
      for (std::size_t i = 0; i < tail; ++i) buf[i] = buf[pos + i];
      xof.squeeze(std::span(buf).subspan(tail, kShake128Rate));
      len = tail + kShake128Rate;
      pos = 0;
    }
    // The top bit is cleared to give 23 bits: 01 00 80 reads as 1, while FF FF FF reads as
    // 8388607, is not below q and is dropped. Reducing it instead would favour small values.
    const std::uint32_t t = static_cast<std::uint32_t>(buf[pos]) | (static_cast<std::uint32_t>(buf[pos + 1]) << 8) |
                            (static_cast<std::uint32_t>(buf[pos + 2] & 0x7F) << 16);
    pos += 3;
    if (t < static_cast<std::uint32_t>(kQ)) a.c[count++] = static_cast<std::int32_t>(t);
  }
}

Keccak shake256_seeded(std::span<const std::uint8_t, kCrhBytes> seed, std::uint16_t nonce) {
  Keccak xof = Keccak::shake256();
  xof.absorb(seed);
  const std::array<std::uint8_t, 2> n{static_cast<std::uint8_t>(nonce), static_cast<std::uint8_t>(nonce >> 8)};
  xof.absorb(n);
  return xof;
}

void uniform_eta(Poly& a, std::span<const std::uint8_t, kCrhBytes> seed, std::uint16_t nonce) {
  Keccak xof = shake256_seeded(seed, nonce);
  std::array<std::uint8_t, kShake256Rate> buf;
  int count = 0;
  while (count < kN) {
    xof.squeeze(buf);
    for (std::size_t pos = 0; pos < buf.size() && count < kN; ++pos) {
      const std::int32_t lo = buf[pos] & 0x0F;
      const std::int32_t hi = buf[pos] >> 4;
      // Nibbles 0 to 8 map to 4 down to -4 and the rest are dropped: byte 0x93 gives 4 - 3 = 1,
      // then loses its 9.
      if (lo < 9) a.c[count++] = kEta - lo;
      // The low nibble may just have filled the last slot, hence the second check of count.
      if (hi < 9 && count < kN) a.c[count++] = kEta - hi;
    }
  }
  secure_wipe(buf.data(), buf.size());
}

}  // namespace

void expand_matrix(Matrix& a, std::span<const std::uint8_t, kSeedBytes> rho) {
  for (int i = 0; i < kK; ++i) {
    // The nonce is absorbed low byte first, so i = 2, j = 3 becomes the bytes 03 02, column before
    // row.
    for (int j = 0; j < kL; ++j) uniform_poly(a[i][j], rho, static_cast<std::uint16_t>((i << 8) + j));
  }
}

void expand_secrets(PolyVecL& s1, PolyVecK& s2, std::span<const std::uint8_t, kCrhBytes> seed) {
  for (int i = 0; i < kL; ++i) uniform_eta(s1[i], seed, static_cast<std::uint16_t>(i));
  // Numbering continues after s1, so no two secret polynomials share a stream.
  for (int i = 0; i < kK; ++i) uniform_eta(s2[i], seed, static_cast<std::uint16_t>(kL + i));
}

void expand_mask(PolyVecL& y, std::span<const std::uint8_t, kCrhBytes> seed, std::uint16_t kappa) {
  std::array<std::uint8_t, kPolyZBytes> buf;
  for (int i = 0; i < kL; ++i) {
    // With kL = 5, kappa = 2 takes nonces 10 to 14, directly after those of kappa = 1.
    Keccak xof = shake256_seeded(seed, static_cast<std::uint16_t>(kL * kappa + i));
    xof.squeeze(buf);
    unpack_z(y[i], buf);
  }
  secure_wipe(buf.data(), buf.size());
}

void sample_challenge(Poly& c, std::span<const std::uint8_t, kSeedBytes> seed) {
  Keccak xof = Keccak::shake256();
  xof.absorb(seed);
  std::array<std::uint8_t, kShake256Rate> buf;
  xof.squeeze(buf);
  std::uint64_t signs = 0;
  for (int i = 0; i < 8; ++i) signs |= static_cast<std::uint64_t>(buf[i]) << (8 * i);
  std::size_t pos = 8;

  for (auto& v : c.c) v = 0;
  // Each round fills one new slot i and adds one nonzero coefficient, so kTau rounds leave exactly
  // kTau of them.
  for (int i = kN - kTau; i < kN; ++i) {
    std::int32_t b = 0;
    do {
      if (pos >= buf.size()) {
        xof.squeeze(buf);
        pos = 0;
      }
      b = buf[pos++];
    } while (b > i);
    const std::int32_t sign = 1 - 2 * static_cast<std::int32_t>(signs & 1);
    signs >>= 1;
    // c[i] = c[b]; c[b] = sign; c[i] is still zero here, and b <= i.
    std::int32_t moved = 0;
    for (int j = 0; j <= i; ++j) {
      const std::int32_t hit = -static_cast<std::int32_t>(j == b);
      moved |= c.c[j] & hit;
    }
    // If b == i, moved is 0 and the loop below puts the sign here; running that loop first would
    // lose it.
    c.c[i] = moved;
    for (int j = 0; j <= i; ++j) {
      const std::int32_t hit = -static_cast<std::int32_t>(j == b);
      c.c[j] = (c.c[j] & ~hit) | (sign & hit);
    }
  }
  secure_wipe(buf.data(), buf.size());
  secure_wipe(&signs, sizeof signs);
}

}  // namespace vorl::dilithium3::detail
