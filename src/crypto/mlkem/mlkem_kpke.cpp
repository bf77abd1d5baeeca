/*
 * Builds key generation, encryption and decryption from the polynomial, NTT and sampling helpers.
 * Products are formed in the NTT domain, where basemul_acc leaves a factor of 2^-16 that a later
 * step must cancel: poly_tomont when the result stays in that domain, invntt_tomont when it leaves
 * it. NTT-domain values are in internal order, so they are reordered after decoding and before
 * encoding. Secret intermediates sit in Wiped holders, which clear them on return.
 */
#include "crypto/mlkem/mlkem_kpke.h"
#include "crypto/ct.h"

#include <algorithm>
#include <array>

#include "crypto/keccak/keccak.h"
#include "crypto/mlkem/mlkem_ntt.h"
#include "crypto/mlkem/mlkem_poly.h"
#include "crypto/mlkem/mlkem_sample.h"
#include "crypto/wipe.h"

namespace vorl::mlkem768::detail {
namespace {

// Wipes the given object on scope exit.
template <class T>
struct Wiped {
  T value;
  // Leaves arrays and Poly values uninitialised, so each holder must be filled before it is read.
  Wiped() = default;
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;
  ~Wiped() { vorl::crypto::secure_wipe(&value, sizeof value); }
};

}  // namespace

void pke_expand_public(PkePublic& out, const std::uint8_t ek[kEkBytes],
                       std::span<const crypto::SpongeJob> side) noexcept {
  for (int i = 0; i < kK; ++i) {
    poly_decode12(out.t_hat[i], ek + i * kPolyBytes);
    to_internal_order(out.t_hat[i]);
  }
  if (side.empty()) {
    // rho follows the three encoded polynomials, at offset 3 * 384 = 1152.
    gen_matrix(out.a_transposed, ek + kPolyVecBytes, /*transposed=*/true);
  } else {
    gen_matrix_with(out.a_transposed, ek + kPolyVecBytes, /*transposed=*/true, side);
  }
}

void pke_decode_secret(PolyVec& s_hat, const std::uint8_t dk_pke[kPolyVecBytes]) noexcept {
  for (int i = 0; i < kK; ++i) {
    poly_decode12(s_hat[i], dk_pke + i * kPolyBytes);
    to_internal_order(s_hat[i]);
  }
}

void pke_keygen(std::uint8_t ek[kEkBytes], std::uint8_t dk_pke[kPolyVecBytes], const std::uint8_t d[32]) noexcept {
    // (rho, sigma) = G(d || k)
  Wiped<std::array<std::uint8_t, 33>> seed_in;
  for (int i = 0; i < 32; ++i) seed_in.value[i] = d[i];
  seed_in.value[32] = kK;
  Wiped<std::array<std::uint8_t, 64>> rho_sigma;
  rho_sigma.value = crypto::sha3_512(seed_in.value);
  const std::uint8_t* rho = rho_sigma.value.data();
  // Has to precede the matrix expansion, whose rejection sampling branches on bytes derived from
  // rho.
  crypto::ct_declassify(rho, 32);  // published in the encapsulation key
  const std::uint8_t* sigma = rho_sigma.value.data() + 32;

    // The six noise polynomials' PRF streams (SHAKE256(sigma || N), N = 0..5) run in the
    // lanes of the matrix expansion's four-way permutations.
  Wiped<std::array<std::array<std::uint8_t, 33>, 2 * kK>> prf_in;
  Wiped<std::array<std::array<std::uint8_t, 128>, 2 * kK>> prf_out;
  std::array<crypto::SpongeJob, 2 * kK> prf;
  for (int n = 0; n < 2 * kK; ++n) {
    std::copy_n(sigma, 32, prf_in.value[n].begin());
    prf_in.value[n][32] = static_cast<std::uint8_t>(n);
    // 0x1f is the SHAKE domain suffix joined with the first padding bit.
    prf[n] = crypto::SpongeJob{prf_in.value[n], prf_out.value[n], 0x1f};
  }
  PolyMat a;
  gen_matrix_with(a, rho, /*transposed=*/false, prf);

  Wiped<std::array<Poly, 2 * kK>> noise;  // s then e
  // prf_out is filled by gen_matrix_with, so this cannot move above it. Streams 0..2 become s and
  // 3..5 become e.
  for (int n = 0; n < 2 * kK; ++n) cbd2(noise.value[n], prf_out.value[n].data());
  for (auto& p : noise.value) ntt(p);
  const Poly* s_hat = noise.value.data();
  const Poly* e_hat = noise.value.data() + kK;

  Poly t;
  for (int i = 0; i < kK; ++i) {
    basemul_acc(t, a[i].data(), s_hat, kK);
    // Cancels the 2^-16 of basemul_acc; without it e_hat would be added at a different scale. The
    // sum stays below 2q in magnitude, which poly_encode12 reduces.
    poly_tomont(t);
    poly_add(t, t, e_hat[i]);
    to_standard_order(t);
    poly_encode12(ek + i * kPolyBytes, t);
  }
  for (int i = 0; i < 32; ++i) ek[kPolyVecBytes + i] = rho[i];

  Wiped<Poly> s;
  for (int i = 0; i < kK; ++i) {
    s.value = s_hat[i];
    to_standard_order(s.value);
    poly_encode12(dk_pke + i * kPolyBytes, s.value);
  }
}

void pke_encrypt(std::uint8_t ct[kCtBytes], const PkePublic& ek, const std::uint8_t m[32],
                 const std::uint8_t r[32]) noexcept {
  Wiped<std::array<Poly, 2 * kK + 1>> noise;  // r, e1, e2
  sample_noise(noise.value.data(), 2 * kK + 1, r, 0);
  Poly* r_hat = noise.value.data();
  const Poly* e1 = noise.value.data() + kK;
  const Poly& e2 = noise.value[2 * kK];
  for (int i = 0; i < kK; ++i) ntt(r_hat[i]);

  Wiped<Poly> u;
  for (int i = 0; i < kK; ++i) {
    // Row i of the transposed matrix is column i of A, so this is entry i of A^T * r. The factors
    // 2^-16 here and 2^16 in invntt_tomont cancel.
    basemul_acc(u.value, ek.a_transposed[i].data(), r_hat, kK);
    invntt_tomont(u.value);
    poly_add(u.value, u.value, e1[i]);
    // 256 coefficients of 10 bits take 320 bytes, so the parts start at 0, 320 and 640, and v
    // follows at 960.
    poly_compress10(ct + i * 320, u.value);
  }

  Wiped<Poly> v, mu;
  basemul_acc(v.value, ek.t_hat.data(), r_hat, kK);
  invntt_tomont(v.value);
  poly_from_message(mu.value, m);
  poly_add(v.value, v.value, e2);
  // No reduction is needed: the magnitude is at most 3328 + 2 + 1665 = 4995, well within int16.
  poly_add(v.value, v.value, mu.value);
  poly_compress4(ct + kCompressedUBytes, v.value);
}

void pke_decrypt(std::uint8_t m[32], const PolyVec& s_hat, const std::uint8_t ct[kCtBytes]) noexcept {
  PolyVec u;
  for (int i = 0; i < kK; ++i) {
    poly_decompress10(u[i], ct + i * 320);
    ntt(u[i]);
  }
  Wiped<Poly> w;
  Poly v;
  basemul_acc(w.value, s_hat.data(), u.data(), kK);
  invntt_tomont(w.value);
  poly_decompress4(v, ct + kCompressedUBytes);
  // Leaves the message plus small noise, between -3328 and 6656; poly_to_message accepts unreduced
  // values.
  poly_sub(w.value, v, w.value);
  poly_to_message(m, w.value);
}

}  // namespace vorl::mlkem768::detail
