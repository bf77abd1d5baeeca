// Internal: the ML-KEM transform, base multiplication and compression written
// once over a 16-lane vector of int16 ("S" below), instantiated for AVX2 and
// for plain C++. Include only from mlkem_kernels_avx2.cpp and
// mlkem_kernels_portable.cpp, after every other header: in the AVX2 file
// these templates are compiled for AVX2.
//
// S provides: type V; load(const int16_t*), store(int16_t*, V), set1(int16_t),
// add, sub, mullo (low 16 bits of the product), mulhi (high 16 bits, signed),
// srai<n>, band (bitwise and), cmpgt (all ones where a > b, signed) and
// transpose(V[16]) (16x16 transpose).
//
// Coefficient bounds follow the usual signed-Montgomery argument: inputs to
// ntt() below q in magnitude grow by at most q per layer (8q < 2^15); every
// other routine returns values below q in magnitude.
#ifndef VORL_CRYPTO_MLKEM_KERNELS_IMPL_H
#define VORL_CRYPTO_MLKEM_KERNELS_IMPL_H

namespace vorl::mlkem768::detail::kernels {

// a * b * 2^-16 mod q, with b * q^-1 precomputed as bq.
template <class S>
[[gnu::always_inline]] inline typename S::V mont_mul_const(typename S::V a, typename S::V b, typename S::V bq) {
  const typename S::V hi = S::mulhi(a, b);
  const typename S::V t = S::mullo(a, bq);
  return S::sub(hi, S::mulhi(t, S::set1(kQ)));
}

// a * b * 2^-16 mod q for two variables.
template <class S>
[[gnu::always_inline]] inline typename S::V mont_mul(typename S::V a, typename S::V b) {
  const typename S::V hi = S::mulhi(a, b);
  const typename S::V t = S::mullo(S::mullo(a, b), S::set1(kQInv));
  return S::sub(hi, S::mulhi(t, S::set1(kQ)));
}

// A representative of a mod q of magnitude at most about q/2.
template <class S>
[[gnu::always_inline]] inline typename S::V barrett(typename S::V a) {
  typename S::V t = S::mulhi(a, S::set1(20159));  // 20159 = round(2^26 / q)
  t = S::template srai<10>(S::add(t, S::set1(512)));
  return S::sub(a, S::mullo(t, S::set1(kQ)));
}

template <class S>
[[gnu::always_inline]] inline void fwd_butterfly(typename S::V& lo, typename S::V& hi, typename S::V z,
                                                 typename S::V zq) {
  const typename S::V t = mont_mul_const<S>(hi, z, zq);
  hi = S::sub(lo, t);
  lo = S::add(lo, t);
}

template <class S>
[[gnu::always_inline]] inline void inv_butterfly(typename S::V& lo, typename S::V& hi, typename S::V z,
                                                 typename S::V zq) {
  const typename S::V t = lo;
  lo = barrett<S>(S::add(t, hi));
  hi = mont_mul_const<S>(S::sub(hi, t), z, zq);
}

// Standard order in, NTT domain in internal order out.
template <class S>
[[gnu::always_inline]] inline void ntt(Poly& p) {
  typename S::V v[16];
  for (int r = 0; r < 16; ++r) v[r] = S::load(p.c + 16 * r);
  for (int dist = 8; dist >= 1; dist /= 2) {
    for (int b = 0; b < 8 / dist; ++b) {
      const MontConst z = kRowZetas[8 / dist + b];
      const typename S::V zm = S::set1(z.m), zq = S::set1(z.mq);
      for (int r = 2 * dist * b; r < 2 * dist * b + dist; ++r) fwd_butterfly<S>(v[r], v[r + dist], zm, zq);
    }
  }
  S::transpose(v);
  {
    const typename S::V zm = S::load(kFwdLaneZetas[0].m), zq = S::load(kFwdLaneZetas[0].mq);
    for (int j = 0; j < 8; ++j) fwd_butterfly<S>(v[j], v[j + 8], zm, zq);
  }
  for (int h = 0; h < 2; ++h) {
    const typename S::V zm = S::load(kFwdLaneZetas[1 + h].m), zq = S::load(kFwdLaneZetas[1 + h].mq);
    for (int j = 8 * h; j < 8 * h + 4; ++j) fwd_butterfly<S>(v[j], v[j + 4], zm, zq);
  }
  for (int q = 0; q < 4; ++q) {
    const typename S::V zm = S::load(kFwdLaneZetas[3 + q].m), zq = S::load(kFwdLaneZetas[3 + q].mq);
    for (int j = 4 * q; j < 4 * q + 2; ++j) fwd_butterfly<S>(v[j], v[j + 2], zm, zq);
  }
  for (int r = 0; r < 16; ++r) S::store(p.c + 16 * r, barrett<S>(v[r]));
}

// NTT domain in internal order in, standard order times 2^16 out.
template <class S>
[[gnu::always_inline]] inline void invntt_tomont(Poly& p) {
  typename S::V v[16];
  for (int r = 0; r < 16; ++r) v[r] = S::load(p.c + 16 * r);
  for (int q = 0; q < 4; ++q) {
    const typename S::V zm = S::load(kInvLaneZetas[q].m), zq = S::load(kInvLaneZetas[q].mq);
    for (int j = 4 * q; j < 4 * q + 2; ++j) inv_butterfly<S>(v[j], v[j + 2], zm, zq);
  }
  for (int h = 0; h < 2; ++h) {
    const typename S::V zm = S::load(kInvLaneZetas[4 + h].m), zq = S::load(kInvLaneZetas[4 + h].mq);
    for (int j = 8 * h; j < 8 * h + 4; ++j) inv_butterfly<S>(v[j], v[j + 4], zm, zq);
  }
  {
    const typename S::V zm = S::load(kInvLaneZetas[6].m), zq = S::load(kInvLaneZetas[6].mq);
    for (int j = 0; j < 8; ++j) inv_butterfly<S>(v[j], v[j + 8], zm, zq);
  }
  S::transpose(v);
  for (int dist = 1; dist <= 8; dist *= 2) {
    for (int b = 0; b < 8 / dist; ++b) {
      const MontConst z = kRowZetas[16 / dist - 1 - b];
      const typename S::V zm = S::set1(z.m), zq = S::set1(z.mq);
      for (int r = 2 * dist * b; r < 2 * dist * b + dist; ++r) inv_butterfly<S>(v[r], v[r + dist], zm, zq);
    }
  }
  const typename S::V fm = S::set1(kInvNttScale.m), fq = S::set1(kInvNttScale.mq);
  for (int r = 0; r < 16; ++r) S::store(p.c + 16 * r, mont_mul_const<S>(v[r], fm, fq));
}

// out = sum_i a[i] o b[i] * 2^-16 (internal order), reduced.
template <class S>
[[gnu::always_inline]] inline void basemul_acc(Poly& out, const Poly* a, const Poly* b, int k) {
  for (int t = 0; t < 8; ++t) {
    const typename S::V gm = S::load(kGammaVecs[t].m), gq = S::load(kGammaVecs[t].mq);
    typename S::V c0 = S::set1(0), c1 = S::set1(0);
    for (int i = 0; i < k; ++i) {
      const typename S::V a0 = S::load(a[i].c + 32 * t), a1 = S::load(a[i].c + 32 * t + 16);
      const typename S::V b0 = S::load(b[i].c + 32 * t), b1 = S::load(b[i].c + 32 * t + 16);
      const typename S::V a1b1 = mont_mul_const<S>(mont_mul<S>(a1, b1), gm, gq);
      c0 = S::add(c0, S::add(a1b1, mont_mul<S>(a0, b0)));
      c1 = S::add(c1, S::add(mont_mul<S>(a0, b1), mont_mul<S>(a1, b0)));
    }
    S::store(out.c + 32 * t, barrett<S>(c0));
    S::store(out.c + 32 * t + 16, barrett<S>(c1));
  }
}

// out[i] = Compress_d(p[i] mod q) for d in {1, 4, 10}. The quotient is first
// estimated with a 16-bit reciprocal (off by at most one), then corrected by
// comparing the remainder with q/2; no division, no branch.
// Each coefficient times 2^16 mod q (Montgomery form), as a Montgomery product by 2^32 mod q.
template <class S>
[[gnu::always_inline]] inline void tomont(Poly& p) {
  constexpr std::int16_t kR2 = 1353;  // 2^32 mod q
  const typename S::V r2 = S::set1(kR2);
  const typename S::V r2q = S::set1(static_cast<std::int16_t>(static_cast<std::uint16_t>(kR2 * kQInv)));
  for (int r = 0; r < kN / 16; ++r) S::store(p.c + 16 * r, mont_mul_const<S>(S::load(p.c + 16 * r), r2, r2q));
}

template <class S>
[[gnu::always_inline]] inline void compress(std::uint16_t out[kN], const Poly& p, int d) {
  const std::int16_t recip = d == 1 ? 39 : d == 4 ? 315 : 20159;  // round(2^(16+d) / q)
  const typename S::V c = S::set1(recip), scale = S::set1(static_cast<std::int16_t>(1 << d));
  const typename S::V q = S::set1(kQ), half = S::set1(kQ / 2), neg_half = S::set1(-(kQ / 2));
  const typename S::V mask = S::set1(static_cast<std::int16_t>((1 << d) - 1));
  for (int r = 0; r < 16; ++r) {
    typename S::V x = barrett<S>(S::load(p.c + 16 * r));
    x = S::add(x, S::band(S::template srai<15>(x), q));  // now in [0, q)
    typename S::V y = S::mulhi(x, c);
    const typename S::V rem = S::sub(S::mullo(x, scale), S::mullo(y, q));  // exact mod 2^16
    y = S::sub(y, S::cmpgt(rem, half));
    y = S::add(y, S::cmpgt(neg_half, rem));
    S::store(reinterpret_cast<std::int16_t*>(out) + 16 * r, S::band(y, mask));
  }
}

}  // namespace vorl::mlkem768::detail::kernels

#endif  // VORL_CRYPTO_MLKEM_KERNELS_IMPL_H
