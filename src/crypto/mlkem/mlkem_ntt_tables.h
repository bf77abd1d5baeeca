// Internal: twiddle factors of the ML-KEM number-theoretic transform,
// computed at compile time from zeta = 17 (a primitive 256th root of unity
// mod 3329). Each factor is kept in the Montgomery domain (times 2^16) and
// with its product by q^-1 mod 2^16, the two operands of a Montgomery
// multiplication by a constant.
//
// Layout used by the kernels ("internal order"): a polynomial is 16 rows of
// 16 coefficients. The first four layers of the transform pair whole rows;
// the data is then transposed so that the last three layers and the base
// multiplication also pair whole rows. NTT-domain values therefore live in
// the transposed order: internal index 16*c + r holds standard index
// 16*r + c.
#ifndef VORL_CRYPTO_MLKEM_NTT_TABLES_H
#define VORL_CRYPTO_MLKEM_NTT_TABLES_H

#include <array>
#include <cstdint>

namespace vorl::mlkem768::detail {

inline constexpr std::int16_t kQInv = -3327;  // q^-1 mod 2^16, signed

consteval int bitrev7(int i) {
  int r = 0;
  for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1) << (6 - b);
  return r;
}

consteval int pow_mod_q(int base, int e) {
  long r = 1;
  long b = base % 3329;
  while (e > 0) {
    if (e & 1) r = r * b % 3329;
    b = b * b % 3329;
    e >>= 1;
  }
  return static_cast<int>(r);
}

// zeta^BitRev7(i) mod q, i = 0..127, canonical.
consteval std::array<int, 128> make_zetas() {
  std::array<int, 128> z{};
  for (int i = 0; i < 128; ++i) z[i] = pow_mod_q(17, bitrev7(i));
  return z;
}
inline constexpr std::array<int, 128> kZetas = make_zetas();

// zeta^(2*BitRev7(i)+1) mod q, i = 0..127: the moduli X^2 - gamma_i of the
// base multiplication.
consteval std::array<int, 128> make_gammas() {
  std::array<int, 128> g{};
  for (int i = 0; i < 128; ++i) g[i] = pow_mod_q(17, 2 * bitrev7(i) + 1);
  return g;
}
inline constexpr std::array<int, 128> kGammas = make_gammas();

// x * 2^16 mod q, centred in (-q/2, q/2].
consteval std::int16_t to_mont(int x) {
  int r = static_cast<int>((static_cast<long>(x) * 65536) % 3329);
  if (r > 1664) r -= 3329;
  return static_cast<std::int16_t>(r);
}
consteval std::int16_t times_qinv(std::int16_t x) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(x) * 62209u));
}

// A constant for a Montgomery multiplication broadcast to all lanes.
struct MontConst {
  std::int16_t m;     // x * 2^16 mod q
  std::int16_t mq;    // m * q^-1 mod 2^16
};
// A constant that differs per lane.
struct alignas(32) MontVec {
  std::int16_t m[16];
  std::int16_t mq[16];
};

consteval MontConst mont_const(int x) { return {to_mont(x), times_qinv(to_mont(x))}; }

template <class F>
consteval MontVec mont_vec(F zeta_of_lane) {
  MontVec v{};
  for (int r = 0; r < 16; ++r) {
    v.m[r] = to_mont(zeta_of_lane(r));
    v.mq[r] = times_qinv(v.m[r]);
  }
  return v;
}

// Row layers, forward and inverse: kZetas[1..15] (index 0 unused).
consteval std::array<MontConst, 16> make_row_zetas() {
  std::array<MontConst, 16> t{};
  for (int i = 1; i < 16; ++i) t[i] = mont_const(kZetas[i]);
  return t;
}
inline constexpr std::array<MontConst, 16> kRowZetas = make_row_zetas();

// Forward lane layers on the transposed block (lane r = original row r):
// [0] length 8, [1..2] length 4, [3..6] length 2.
consteval std::array<MontVec, 7> make_fwd_lane_zetas() {
  std::array<MontVec, 7> t{};
  t[0] = mont_vec([](int r) { return kZetas[16 + r]; });
  for (int h = 0; h < 2; ++h) t[1 + h] = mont_vec([h](int r) { return kZetas[32 + 2 * r + h]; });
  for (int q = 0; q < 4; ++q) t[3 + q] = mont_vec([q](int r) { return kZetas[64 + 4 * r + q]; });
  return t;
}
inline constexpr std::array<MontVec, 7> kFwdLaneZetas = make_fwd_lane_zetas();

// Inverse lane layers: [0..3] length 2, [4..5] length 4, [6] length 8.
consteval std::array<MontVec, 7> make_inv_lane_zetas() {
  std::array<MontVec, 7> t{};
  for (int q = 0; q < 4; ++q) t[q] = mont_vec([q](int r) { return kZetas[127 - 4 * r - q]; });
  for (int h = 0; h < 2; ++h) t[4 + h] = mont_vec([h](int r) { return kZetas[63 - 2 * r - h]; });
  t[6] = mont_vec([](int r) { return kZetas[31 - r]; });
  return t;
}
inline constexpr std::array<MontVec, 7> kInvLaneZetas = make_inv_lane_zetas();

// Base multiplication: vector t pairs rows 2t and 2t+1; lane r is pair 8r + t.
consteval std::array<MontVec, 8> make_gamma_vecs() {
  std::array<MontVec, 8> t{};
  for (int k = 0; k < 8; ++k) t[k] = mont_vec([k](int r) { return kGammas[8 * r + k]; });
  return t;
}
inline constexpr std::array<MontVec, 8> kGammaVecs = make_gamma_vecs();

// 2^16 * 2^16 / 128 mod q: the last step of the inverse transform scales by
// 1/128 and enters the Montgomery domain in one multiplication.
inline constexpr MontConst kInvNttScale = {1441, times_qinv(1441)};

}  // namespace vorl::mlkem768::detail

#endif  // VORL_CRYPTO_MLKEM_NTT_TABLES_H
