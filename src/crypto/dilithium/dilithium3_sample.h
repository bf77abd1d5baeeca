// Expansion of seeds into the polynomials of Dilithium3: the matrix A, the secret vectors, the
// masking vector y and the challenge c. Internal to the Dilithium3 implementation.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "crypto/dilithium/dilithium3_poly.h"

namespace vorl::dilithium3::detail {

// A[i][j] = rejection-sampled uniform polynomial from SHAKE128(rho || j || i), already in the
// NTT domain (the sampled coefficients are taken as NTT coefficients).
void expand_matrix(Matrix& a, std::span<const std::uint8_t, kSeedBytes> rho);

// A one-shot SHAKE256 run beside the matrix expansion: absorbs prefix || in, squeezes out.
// With after_previous its prefix is the previous job's output, and it starts once that job
// is done (tr = H(pk), then mu = H(tr || M)).
struct Shake256Job {
  std::span<const std::uint8_t> prefix;
  std::span<const std::uint8_t> in;
  std::span<std::uint8_t> out;
  bool after_previous = false;
};

// expand_matrix, with the side jobs run in lanes of the same four-way permutations: a long
// message hash holds one lane while the other lanes take the matrix entries one after
// another, so it costs no scalar permutations. The same bytes as running them apart. What a
// step does depends on lengths and the public matrix stream only. At most four side jobs (checked in every build).
void expand_matrix_with(Matrix& a, std::span<const std::uint8_t, kSeedBytes> rho, std::span<const Shake256Job> side);

// s1[i] from nonce i and s2[i] from nonce L + i: coefficients in [-eta, eta] drawn from
// SHAKE256(seed || nonce as 2 bytes little-endian). Rejection is on uniform stream nibbles.
void expand_secrets(PolyVecL& s1, PolyVecK& s2, std::span<const std::uint8_t, kCrhBytes> seed);

// y[i] with coefficients in (-gamma1, gamma1] from SHAKE256(seed || (L kappa + i) as 2 bytes
// little-endian). Constant time.
void expand_mask(PolyVecL& y, std::span<const std::uint8_t, kCrhBytes> seed, std::uint16_t kappa);

// The mask vectors of successive signing attempts, kappa = 0, 1, 2, ...: next() gives what
// expand_mask gives for the next kappa. Polynomials are drawn four per four-way run across
// attempt boundaries (nonces 0-3, 4-7, ...), where expand_mask spends a four-way run and a
// lone sponge on each attempt; the at most three drawn ahead are discarded unused. Holds
// secrets: wipes them when destroyed.
class MaskSampler {
 public:
  explicit MaskSampler(std::span<const std::uint8_t, kCrhBytes> seed);
  ~MaskSampler();
  MaskSampler(const MaskSampler&) = delete;
  MaskSampler& operator=(const MaskSampler&) = delete;

  void next(PolyVecL& y);

 private:
  static constexpr int kAhead = 4;
  std::array<std::uint8_t, kCrhBytes> seed_;
  std::array<Poly, kAhead> ready_;
  int ready_pos_ = kAhead;   // next unread entry of ready_
  std::uint16_t nonce_ = 0;  // nonce of the next draw into ready_[0]
};

// c = SampleInBall(seed): tau coefficients +-1, the rest 0, from SHAKE256(seed). The writes
// into c touch every candidate position, so no memory index depends on the seed; only the
// number of rejected stream bytes varies.
void sample_challenge(Poly& c, std::span<const std::uint8_t, kSeedBytes> seed);

}  // namespace vorl::dilithium3::detail
