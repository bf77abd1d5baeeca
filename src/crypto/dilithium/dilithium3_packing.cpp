/*
 * Turns Dilithium3 keys, signatures and high parts into fixed-layout byte strings and back. Two
 * templates do the bit packing for a given width, and a small map passed to them shifts signed
 * coefficients into an unsigned range. The key and signature functions walk a pointer through the
 * layout, so field order in each pack function must match its unpack counterpart. Only secret key
 * and signature decoding can reject input.
 */
#include "crypto/dilithium/dilithium3_packing.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <type_traits>

#include "crypto/cpu_features.h"

namespace vorl::dilithium3::detail {

#if defined(__x86_64__)
// Defined in dilithium3_packing_avx2.cpp; called only when the CPU has AVX2.
void unpack_z_avx2(std::int32_t* z, const std::uint8_t* in) noexcept;
#endif

namespace {

// Coefficients are packed as a little-endian bit string of Bits bits each. Groups of
// kGroup coefficients fill a whole number of bytes; when a group fits in one 64-bit word
// it is moved as one word (the common widths), in one 128-bit word where the compiler has
// one (t0's 13 bytes), else bit by bit.
#if defined(__SIZEOF_INT128__)
__extension__ using Wide = unsigned __int128;
#else
using Wide = std::uint64_t;
#endif

// Smallest run of coefficients that ends on a byte boundary. For 10 bits, gcd(10, 8) = 2 gives 4
// coefficients in 5 bytes; for 13 bits, gcd 1 gives 8 coefficients in 13 bytes.
template <int Bits>
struct BitLayout {
  static constexpr int kGroup = 8 / std::gcd(Bits, 8);
  static constexpr int kGroupBytes = kGroup * Bits / 8;
  // Without a 128-bit type, Wide is 8 bytes, so 13-bit fields take the bit-by-bit path instead and
  // yield the same bytes.
  static constexpr bool kWordSized = kGroupBytes <= static_cast<int>(sizeof(Wide));
  using Word = std::conditional_t<(kGroupBytes <= 8), std::uint64_t, Wide>;
  static constexpr std::uint64_t kMask = (std::uint64_t{1} << Bits) - 1;
};

// Writes the 256 values map(c[i]), each in [0, 2^Bits).
template <int Bits, class Map>
void pack_poly(std::uint8_t* out, const Poly& a, Map map) {
  using Layout = BitLayout<Bits>;
  if constexpr (Layout::kWordSized) {
    using Word = typename Layout::Word;
    for (int g = 0; g < kN / Layout::kGroup; ++g) {
      Word word = 0;
      for (int t = 0; t < Layout::kGroup; ++t) {
        // No mask is applied, so a mapped value of 2^Bits or more would spill into its neighbour's
        // field. At 10 bits, coefficients 1, 1, 0, 0 give the word 0x401 and the bytes 01 04 00 00
        // 00.
        word |= static_cast<Word>(static_cast<std::uint32_t>(map(a.c[g * Layout::kGroup + t]))) << (t * Bits);
      }
      for (int k = 0; k < Layout::kGroupBytes; ++k)
        out[g * Layout::kGroupBytes + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
  } else {
    // Fewer than 8 bits are held between coefficients, so acc never needs more than Bits + 7. 256
    // * Bits is a multiple of 8, so nothing is left to flush at the end.
    std::uint64_t acc = 0;
    int held = 0;
    for (int i = 0; i < kN; ++i) {
      acc |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(map(a.c[i]))) << held;
      held += Bits;
      while (held >= 8) {
        *out++ = static_cast<std::uint8_t>(acc);
        acc >>= 8;
        held -= 8;
      }
    }
  }
}

// Reads 256 values of Bits bits each and stores map(value).
template <int Bits, class Map>
void unpack_poly(Poly& a, const std::uint8_t* in, Map map) {
  using Layout = BitLayout<Bits>;
  if constexpr (Layout::kWordSized) {
    using Word = typename Layout::Word;
    for (int g = 0; g < kN / Layout::kGroup; ++g) {
      Word word = 0;
      for (int k = 0; k < Layout::kGroupBytes; ++k)
        word |= static_cast<Word>(in[g * Layout::kGroupBytes + k]) << (8 * k);
      for (int t = 0; t < Layout::kGroup; ++t) {
        // The mask drops the higher fields still in the word, so map sees a value in [0, 2^Bits).
        a.c[g * Layout::kGroup + t] = map(static_cast<std::int32_t>((word >> (t * Bits)) & Layout::kMask));
      }
    }
  } else {
    std::uint64_t acc = 0;
    int held = 0;
    for (int i = 0; i < kN; ++i) {
      // Loads just enough bytes for one field; surplus high bits stay in acc for the next
      // coefficient.
      while (held < Bits) {
        acc |= static_cast<std::uint64_t>(*in++) << held;
        held += 8;
      }
      a.c[i] = map(static_cast<std::int32_t>(acc & Layout::kMask));
      acc >>= Bits;
      held -= Bits;
    }
  }
}

constexpr auto kIdentity = [](std::int32_t v) { return v; };
// This map and the two below have the form c - v, which undoes itself, so the same one serves
// packing and unpacking. For t0, 4096 is stored as 0 and -4095 as 8191.
constexpr auto kEtaMap = [](std::int32_t v) { return kEta - v; };
constexpr auto kT0Map = [](std::int32_t v) { return (1 << (kD - 1)) - v; };
constexpr auto kZMap = [](std::int32_t v) { return kGamma1 - v; };

// Returns a negative value when some packed eta field exceeds 2 eta.
std::int32_t eta_fields_out_of_range(const std::uint8_t* in) {
  // A field above 2 eta makes its difference negative, and OR keeps that sign bit whatever
  // follows. With eta = 4, field 9 gives 8 - 9 = -1. Both nibbles of every byte are checked
  // without branching on them.
  std::int32_t bad = 0;
  for (std::size_t i = 0; i < kPolyEtaBytes; ++i) {
    bad |= (2 * kEta) - (in[i] & 0x0F);
    bad |= (2 * kEta) - (in[i] >> 4);
  }
  return bad;
}

}  // namespace

void pack_public_key(std::span<std::uint8_t, kPackedPublicKeyBytes> pk, std::span<const std::uint8_t, kSeedBytes> rho,
                     const PolyVecK& t1) {
  std::copy(rho.begin(), rho.end(), pk.begin());
  for (int i = 0; i < kK; ++i) pack_poly<10>(pk.data() + kSeedBytes + i * kPolyT1Bytes, t1[i], kIdentity);
}

void unpack_public_key(std::array<std::uint8_t, kSeedBytes>& rho, PolyVecK& t1,
                       std::span<const std::uint8_t, kPackedPublicKeyBytes> pk) {
  std::copy_n(pk.begin(), kSeedBytes, rho.begin());
  for (int i = 0; i < kK; ++i) unpack_poly<10>(t1[i], pk.data() + kSeedBytes + i * kPolyT1Bytes, kIdentity);
}

void pack_secret_key(std::span<std::uint8_t, kPackedSecretKeyBytes> sk, const SecretKeyParts& parts) {
  std::uint8_t* out = sk.data();
  out = std::copy(parts.rho.begin(), parts.rho.end(), out);
  out = std::copy(parts.key.begin(), parts.key.end(), out);
  out = std::copy(parts.tr.begin(), parts.tr.end(), out);
  // s1, s2 and t0 follow the three byte strings with no separators, so the reader depends on this
  // exact order and on the fixed polynomial sizes.
  for (const auto& p : parts.s1) {
    pack_poly<4>(out, p, kEtaMap);
    out += kPolyEtaBytes;
  }
  for (const auto& p : parts.s2) {
    pack_poly<4>(out, p, kEtaMap);
    out += kPolyEtaBytes;
  }
  for (const auto& p : parts.t0) {
    pack_poly<13>(out, p, kT0Map);
    out += kPolyT0Bytes;
  }
}

bool unpack_secret_key(SecretKeyParts& parts, std::span<const std::uint8_t, kPackedSecretKeyBytes> sk) {
  const std::uint8_t* in = sk.data();
  std::copy_n(in, kSeedBytes, parts.rho.begin());
  in += kSeedBytes;
  std::copy_n(in, kSeedBytes, parts.key.begin());
  in += kSeedBytes;
  std::copy_n(in, kTrBytes, parts.tr.begin());
  in += kTrBytes;
  // Collects the verdict over all of s1 and s2; decoding continues to the end even after a bad
  // field.
  std::int32_t bad = 0;
  for (auto& p : parts.s1) {
    bad |= eta_fields_out_of_range(in);
    unpack_poly<4>(p, in, kEtaMap);
    in += kPolyEtaBytes;
  }
  for (auto& p : parts.s2) {
    bad |= eta_fields_out_of_range(in);
    unpack_poly<4>(p, in, kEtaMap);
    in += kPolyEtaBytes;
  }
  // No range check is needed here: the 8192 possible 13-bit fields map one to one onto (-2^12,
  // 2^12].
  for (auto& p : parts.t0) {
    unpack_poly<13>(p, in, kT0Map);
    in += kPolyT0Bytes;
  }
  return bad >= 0;
}

void pack_w1(std::span<std::uint8_t, kK * kPolyW1Bytes> out, const PolyVecK& w1) {
  // Two coefficients share a byte, the even index in the low nibble: 3 then 10 becomes 0xA3.
  for (int i = 0; i < kK; ++i) pack_poly<4>(out.data() + i * kPolyW1Bytes, w1[i], kIdentity);
}

void unpack_z_portable(Poly& z, std::span<const std::uint8_t, kPolyZBytes> in) { unpack_poly<20>(z, in.data(), kZMap); }

void unpack_z(Poly& z, std::span<const std::uint8_t, kPolyZBytes> in) {
#if defined(__x86_64__)
  if (crypto::cpu_path_at_least(crypto::CpuPath::avx2)) {
    unpack_z_avx2(z.c, in.data());
    return;
  }
#endif
  unpack_z_portable(z, in);
}

void pack_signature(std::span<std::uint8_t, kPackedSignatureBytes> sig,
                    std::span<const std::uint8_t, kCTildeBytes> c_tilde, const PolyVecL& z, const PolyVecK& h) {
  std::uint8_t* out = std::copy(c_tilde.begin(), c_tilde.end(), sig.data());
  for (const auto& p : z) {
    pack_poly<20>(out, p, kZMap);
    out += kPolyZBytes;
  }
  // Index slots left unused must be zero, because unpack_signature rejects any other padding.
  std::fill_n(out, kOmega + kK, std::uint8_t{0});
  // k runs on across polynomials, so each count byte holds a cumulative end, not a per-polynomial
  // count. Ones at 3 and 7 in the first polynomial and at 5 in the second give indices 3, 7, 5 and
  // ends 2, 3, with 3 repeated if the rest are empty. The total must not exceed kOmega, or indices
  // would run into the count bytes.
  unsigned k = 0;
  for (int i = 0; i < kK; ++i) {
    for (int j = 0; j < kN; ++j) {
      if (h[i].c[j] != 0) out[k++] = static_cast<std::uint8_t>(j);
    }
    out[kOmega + i] = static_cast<std::uint8_t>(k);
  }
}

bool unpack_signature(std::array<std::uint8_t, kCTildeBytes>& c_tilde, PolyVecL& z, PolyVecK& h,
                      std::span<const std::uint8_t, kPackedSignatureBytes> sig) {
  const std::uint8_t* in = sig.data();
  std::copy_n(in, kCTildeBytes, c_tilde.begin());
  in += kCTildeBytes;
  for (auto& p : z) {
    unpack_z(p, std::span<const std::uint8_t, kPolyZBytes>(in, kPolyZBytes));
    in += kPolyZBytes;
  }
  // Needed because the loop below writes only the ones. A false return can leave c_tilde, z and
  // part of h already written, so callers must not use them then.
  for (auto& p : h) std::fill(std::begin(p.c), std::end(p.c), 0);
  unsigned k = 0;
  for (int i = 0; i < kK; ++i) {
    const unsigned end = in[kOmega + i];
    // Ends may repeat, meaning an empty polynomial, but not decrease. The upper bound also keeps
    // the index reads below out of the count bytes.
    if (end < k || end > kOmega) return false;
    for (unsigned j = k; j < end; ++j) {
      // Strict increase rules out duplicates and reordering. The first index of each polynomial is
      // exempt, since its predecessor belongs to another one.
      if (j > k && in[j] <= in[j - 1]) return false;
      h[i].c[in[j]] = 1;
    }
    k = end;
  }
  // k is now the total number of ones, so the remaining slots are padding and must be zero for the
  // encoding to be unique.
  for (unsigned j = k; j < kOmega; ++j) {
    if (in[j] != 0) return false;
  }
  return true;
}

}  // namespace vorl::dilithium3::detail
