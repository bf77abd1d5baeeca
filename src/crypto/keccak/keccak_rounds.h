// Internal: the 24 rounds of Keccak-p[1600] written once for any lane
// type, so that the scalar, BMI and four-way AVX2 permutations share one
// body. Not part of the public API; include only from .cpp files, and from
// a file compiled for other instructions only after its target pragma.
#ifndef VORL_CRYPTO_KECCAK_ROUNDS_H
#define VORL_CRYPTO_KECCAK_ROUNDS_H

#include <cstdint>

namespace vorl::crypto::detail {

inline constexpr std::uint64_t kKeccakRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL, 0x000000000000808bULL,
    0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL, 0x000000000000008aULL, 0x0000000000000088ULL,
    0x0000000080008009ULL, 0x000000008000000aULL, 0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL,
    0x8000000000008003ULL, 0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};

// O supplies: bxor(x, y), xor5(...), rotl<n>(x) (n may be 0),
// chi(b0, b1, b2) = b0 ^ (~b1 & b2), and iota(x, rc) = x ^ broadcast(rc).
// The state a[x + 5y] is updated in place. The theta/rho/pi/chi steps are
// spelled out lane by lane so that the compiler keeps the state in
// registers instead of indexing an array.
template <class W, class O>
[[gnu::always_inline]] inline void keccak_p1600_rounds(W a[25]) {
  for (int round = 0; round < 24; ++round) {
    const W c0 = O::xor5(a[0], a[5], a[10], a[15], a[20]);
    const W c1 = O::xor5(a[1], a[6], a[11], a[16], a[21]);
    const W c2 = O::xor5(a[2], a[7], a[12], a[17], a[22]);
    const W c3 = O::xor5(a[3], a[8], a[13], a[18], a[23]);
    const W c4 = O::xor5(a[4], a[9], a[14], a[19], a[24]);
    const W d0 = O::bxor(c4, O::template rotl<1>(c1));
    const W d1 = O::bxor(c0, O::template rotl<1>(c2));
    const W d2 = O::bxor(c1, O::template rotl<1>(c3));
    const W d3 = O::bxor(c2, O::template rotl<1>(c4));
    const W d4 = O::bxor(c3, O::template rotl<1>(c0));
    const W b0 = O::template rotl<0>(O::bxor(a[0], d0));
    const W b16 = O::template rotl<36>(O::bxor(a[5], d0));
    const W b7 = O::template rotl<3>(O::bxor(a[10], d0));
    const W b23 = O::template rotl<41>(O::bxor(a[15], d0));
    const W b14 = O::template rotl<18>(O::bxor(a[20], d0));
    const W b10 = O::template rotl<1>(O::bxor(a[1], d1));
    const W b1 = O::template rotl<44>(O::bxor(a[6], d1));
    const W b17 = O::template rotl<10>(O::bxor(a[11], d1));
    const W b8 = O::template rotl<45>(O::bxor(a[16], d1));
    const W b24 = O::template rotl<2>(O::bxor(a[21], d1));
    const W b20 = O::template rotl<62>(O::bxor(a[2], d2));
    const W b11 = O::template rotl<6>(O::bxor(a[7], d2));
    const W b2 = O::template rotl<43>(O::bxor(a[12], d2));
    const W b18 = O::template rotl<15>(O::bxor(a[17], d2));
    const W b9 = O::template rotl<61>(O::bxor(a[22], d2));
    const W b5 = O::template rotl<28>(O::bxor(a[3], d3));
    const W b21 = O::template rotl<55>(O::bxor(a[8], d3));
    const W b12 = O::template rotl<25>(O::bxor(a[13], d3));
    const W b3 = O::template rotl<21>(O::bxor(a[18], d3));
    const W b19 = O::template rotl<56>(O::bxor(a[23], d3));
    const W b15 = O::template rotl<27>(O::bxor(a[4], d4));
    const W b6 = O::template rotl<20>(O::bxor(a[9], d4));
    const W b22 = O::template rotl<39>(O::bxor(a[14], d4));
    const W b13 = O::template rotl<8>(O::bxor(a[19], d4));
    const W b4 = O::template rotl<14>(O::bxor(a[24], d4));
    a[0] = O::chi(b0, b1, b2);
    a[1] = O::chi(b1, b2, b3);
    a[2] = O::chi(b2, b3, b4);
    a[3] = O::chi(b3, b4, b0);
    a[4] = O::chi(b4, b0, b1);
    a[5] = O::chi(b5, b6, b7);
    a[6] = O::chi(b6, b7, b8);
    a[7] = O::chi(b7, b8, b9);
    a[8] = O::chi(b8, b9, b5);
    a[9] = O::chi(b9, b5, b6);
    a[10] = O::chi(b10, b11, b12);
    a[11] = O::chi(b11, b12, b13);
    a[12] = O::chi(b12, b13, b14);
    a[13] = O::chi(b13, b14, b10);
    a[14] = O::chi(b14, b10, b11);
    a[15] = O::chi(b15, b16, b17);
    a[16] = O::chi(b16, b17, b18);
    a[17] = O::chi(b17, b18, b19);
    a[18] = O::chi(b18, b19, b15);
    a[19] = O::chi(b19, b15, b16);
    a[20] = O::chi(b20, b21, b22);
    a[21] = O::chi(b21, b22, b23);
    a[22] = O::chi(b22, b23, b24);
    a[23] = O::chi(b23, b24, b20);
    a[24] = O::chi(b24, b20, b21);
    a[0] = O::iota(a[0], kKeccakRoundConstants[round]);
  }
}

// The lane operations on plain 64-bit words, for the scalar and the BMI
// permutation alike (the compiler picks and-not and rotate instructions for
// the target it compiles for). In an unnamed namespace on purpose: each file
// that includes this one gets its own copy, compiled for its own target, which
// the linker never merges with another file's.
namespace {

struct Word64Lane {
  static std::uint64_t bxor(std::uint64_t x, std::uint64_t y) { return x ^ y; }
  static std::uint64_t xor5(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d, std::uint64_t e) {
    return a ^ b ^ c ^ d ^ e;
  }
  template <int n>
  static std::uint64_t rotl(std::uint64_t x) {
    if constexpr (n == 0) {
      return x;
    } else {
      return (x << n) | (x >> (64 - n));
    }
  }
  static std::uint64_t chi(std::uint64_t b0, std::uint64_t b1, std::uint64_t b2) { return b0 ^ (~b1 & b2); }
  static std::uint64_t iota(std::uint64_t x, std::uint64_t rc) { return x ^ rc; }
};

// Keccak-f[1600] on `state` in place, through a local copy that the rounds
// keep in registers.
[[gnu::always_inline]] inline void keccak_f1600_words(std::uint64_t state[25]) {
  std::uint64_t a[25];
  for (int i = 0; i < 25; ++i) a[i] = state[i];
  keccak_p1600_rounds<std::uint64_t, Word64Lane>(a);
  for (int i = 0; i < 25; ++i) state[i] = a[i];
}

}  // namespace

}  // namespace vorl::crypto::detail

#endif  // VORL_CRYPTO_KECCAK_ROUNDS_H
