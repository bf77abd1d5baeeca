#include "crypto/dilithium/dilithium3.h"

#include <algorithm>
#include <array>

#include "crypto/ct.h"
#include "crypto/dilithium/dilithium3_coeffs.h"
#include "crypto/dilithium/dilithium3_ntt.h"
#include "crypto/dilithium/dilithium3_packing.h"
#include "crypto/dilithium/dilithium3_rounding.h"
#include "crypto/dilithium/dilithium3_sample.h"
#include "crypto/keccak/keccak.h"
#include "crypto/random.h"

namespace vorl::dilithium3 {
namespace {

using namespace detail;
using crypto::Keccak;

static_assert(kPublicKeyBytes == kPackedPublicKeyBytes);
static_assert(kSecretKeyBytes == kPackedSecretKeyBytes);
static_assert(kSignatureBytes == kPackedSignatureBytes);

// Wipes an object holding secrets when the scope ends, however it ends.
template <class T>
class WipeGuard {
 public:
  explicit WipeGuard(T& obj) : obj_(obj) {}
  ~WipeGuard() { crypto::secure_wipe(&obj_, sizeof(T)); }
  WipeGuard(const WipeGuard&) = delete;
  WipeGuard& operator=(const WipeGuard&) = delete;

 private:
  T& obj_;
};

struct KeygenSecrets {
  std::array<std::uint8_t, 2 * kSeedBytes + kCrhBytes> expanded;  // rho || rho' || K
  SecretKeyParts sk;
  PolyVecL s1_hat;
  PolyVecK t;
};

struct SignSecrets {
  SecretKeyParts sk;
  // s1, s2, t0 as the signed copies that products by the challenge read.
  std::array<SmallSignedCopies, kL> s1_copies;
  std::array<SmallSignedCopies, kK> s2_copies;
  std::array<WideSignedCopies, kK> t0_copies;
  std::array<std::uint8_t, kCrhBytes> rho_prime;
  PolyVecL y;
  PolyVecL z;
  PolyVecK w0;
  PolyVecK w1;
  PolyVecK h;
  Poly c;
  ChallengeTerms c_terms;
  std::array<std::uint8_t, kK * kPolyW1Bytes> w1_packed;
  std::array<std::uint8_t, kCTildeBytes> c_tilde;
};

std::array<std::uint8_t, kTrBytes> hash_public_key(std::span<const std::uint8_t, kPublicKeyBytes> pk) {
  std::array<std::uint8_t, kTrBytes> tr;
  crypto::shake256(tr, pk);
  return tr;
}

std::array<std::uint8_t, kCTildeBytes> commitment_hash(std::span<const std::uint8_t, kCrhBytes> mu,
                                                       std::span<const std::uint8_t> w1_packed) {
  Keccak h = Keccak::shake256();
  h.absorb(mu);
  h.absorb(w1_packed);
  std::array<std::uint8_t, kCTildeBytes> c_tilde;
  h.squeeze(c_tilde);
  return c_tilde;
}

// Signing rejects candidates in the open: whether the next round runs is no secret.
bool rejected(bool reject) {
  crypto::ct_declassify(reject);
  return reject;
}

// Fills sig with the signature; false when the key does not decode.
bool sign_into(std::span<std::uint8_t, kSignatureBytes> sig, std::span<const std::uint8_t> secret_key,
               std::span<const std::uint8_t> message) {
  if (secret_key.size() != kSecretKeyBytes) return false;
  SignSecrets s;
  WipeGuard guard(s);
  const bool decoded = unpack_secret_key(s.sk, secret_key.first<kSecretKeyBytes>());
  crypto::ct_declassify(decoded);  // a key that does not decode is refused in the open
  if (!decoded) return false;

  // mu = H(tr || M) runs in a lane of the matrix expansion's four-way permutations.
  Matrix a;
  std::array<std::uint8_t, kCrhBytes> mu;
  const Shake256Job mu_job{s.sk.tr, message, mu};
  expand_matrix_with(a, s.sk.rho, {&mu_job, 1});
  {
    Keccak h = Keccak::shake256();
    h.absorb(s.sk.key);
    const std::array<std::uint8_t, kRndBytes> rnd{};  // deterministic signing
    h.absorb(rnd);
    h.absorb(mu);
    h.squeeze(s.rho_prime);
  }

  // The products by the challenge are computed exactly, without transforms: c has tau
  // coefficients +-1, so c s is tau shifted copies of s summed. Every such product below is
  // under tau 2^12 in absolute value, and so is every sum it enters before a check, so these
  // are the very values the transform route gives after reduce32.
  for (int i = 0; i < kL; ++i) signed_copies(s.s1_copies[i], s.sk.s1[i]);
  for (int i = 0; i < kK; ++i) signed_copies(s.s2_copies[i], s.sk.s2[i]);
  for (int i = 0; i < kK; ++i) signed_copies(s.t0_copies[i], s.sk.t0[i]);

  MaskSampler mask(s.rho_prime);
  for (;;) {
    mask.next(s.y);
    s.z = s.y;
    vec_ntt(s.z);
    matrix_multiply(s.w1, a, s.z);
    vec_reduce(s.w1);
    vec_invntt_tomont(s.w1);
    vec_caddq(s.w1);
    vec_decompose(s.w1, s.w0, s.w1);
    pack_w1(s.w1_packed, s.w1);
    s.c_tilde = commitment_hash(mu, s.w1_packed);
    // The challenge is published with the signature; sampling it may branch on its bytes.
    crypto::ct_declassify(s.c_tilde);
    sample_challenge(s.c, std::span(s.c_tilde).first<kSeedBytes>());
    challenge_terms(s.c_terms, s.c);

    // z = y + c s1
    for (int i = 0; i < kL; ++i) challenge_product(s.z[i], s.c_terms, s.s1_copies[i]);
    vec_add(s.z, s.z, s.y);
    if (rejected(vec_exceeds(s.z, kGamma1 - kBeta))) continue;

    // r0 = w0 - c s2 must stay clear of the rounding boundaries.
    for (int i = 0; i < kK; ++i) challenge_product(s.h[i], s.c_terms, s.s2_copies[i]);
    vec_sub(s.w0, s.w0, s.h);
    if (rejected(vec_exceeds(s.w0, kGamma2 - kBeta))) continue;

    // Hints that let the verifier recover w1 from w - c t0.
    for (int i = 0; i < kK; ++i) challenge_product(s.h[i], s.c_terms, s.t0_copies[i]);
    if (rejected(vec_exceeds(s.h, kGamma2))) continue;
    vec_add(s.w0, s.w0, s.h);
    if (rejected(vec_make_hint(s.h, s.w0, s.w1) > static_cast<unsigned>(kOmega))) continue;

    // z and the hints are the signature itself.
    crypto::ct_declassify(s.z);
    crypto::ct_declassify(s.h);
    pack_signature(sig, s.c_tilde, s.z, s.h);
    return true;
  }
}

}  // namespace

KeyPair keygen() {
  std::array<std::uint8_t, kSeedBytes> seed;
  crypto::random_bytes(seed);
  KeyPair pair = keygen_from_seed(seed);
  crypto::secure_wipe(seed.data(), seed.size());
  return pair;
}

KeyPair keygen_from_seed(std::span<const std::uint8_t, 32> seed) {
  KeygenSecrets s;
  WipeGuard guard(s);
  crypto::shake256(s.expanded, seed);
  const auto rho = std::span(s.expanded).first<kSeedBytes>();
  crypto::ct_declassify(rho.data(), rho.size());  // published in the public key
  const auto rho_prime = std::span(s.expanded).subspan<kSeedBytes, kCrhBytes>();
  const auto key = std::span(s.expanded).subspan<kSeedBytes + kCrhBytes, kSeedBytes>();

  Matrix a;
  expand_matrix(a, rho);
  expand_secrets(s.sk.s1, s.sk.s2, rho_prime);

  // t = A s1 + s2
  s.s1_hat = s.sk.s1;
  vec_ntt(s.s1_hat);
  matrix_multiply(s.t, a, s.s1_hat);
  vec_reduce(s.t);
  vec_invntt_tomont(s.t);
  vec_add(s.t, s.t, s.sk.s2);
  vec_caddq(s.t);
  vec_power2round(s.t, s.sk.t0, s.t);  // s.t now holds t1, which is public

  KeyPair pair;
  pair.public_key.resize(kPublicKeyBytes);
  const auto pk = std::span(pair.public_key).first<kPublicKeyBytes>();
  pack_public_key(pk, rho, s.t);

  std::copy(rho.begin(), rho.end(), s.sk.rho.begin());
  std::copy(key.begin(), key.end(), s.sk.key.begin());
  s.sk.tr = hash_public_key(pk);
  pair.secret_key = crypto::SecureBytes(kSecretKeyBytes);
  pack_secret_key(std::span(pair.secret_key.data(), kSecretKeyBytes).first<kSecretKeyBytes>(), s.sk);
  return pair;
}

std::optional<std::vector<std::uint8_t>> sign(std::span<const std::uint8_t> secret_key,
                                              std::span<const std::uint8_t> message) {
  std::vector<std::uint8_t> sig(kSignatureBytes);
  if (!sign_into(std::span(sig).first<kSignatureBytes>(), secret_key, message)) return std::nullopt;
  return sig;
}

std::optional<std::vector<std::uint8_t>> sign_message(std::span<const std::uint8_t> secret_key,
                                                      std::span<const std::uint8_t> message) {
  std::vector<std::uint8_t> out(kSignatureBytes + message.size());
  if (!sign_into(std::span(out).first<kSignatureBytes>(), secret_key, message)) return std::nullopt;
  std::copy(message.begin(), message.end(), out.begin() + kSignatureBytes);
  return out;
}

bool verify(std::span<const std::uint8_t> public_key, std::span<const std::uint8_t> message,
            std::span<const std::uint8_t> signature) {
  if (public_key.size() != kPublicKeyBytes || signature.size() != kSignatureBytes) return false;
  const auto pk = public_key.first<kPublicKeyBytes>();

  std::array<std::uint8_t, kCTildeBytes> c_tilde;
  PolyVecL z;
  PolyVecK h;
  if (!unpack_signature(c_tilde, z, h, signature.first<kSignatureBytes>())) return false;
  if (vec_exceeds(z, kGamma1 - kBeta)) return false;

  std::array<std::uint8_t, kSeedBytes> rho;
  PolyVecK t1;
  unpack_public_key(rho, t1, pk);

  // tr = H(pk), then mu = H(tr || M), run in a lane of the matrix expansion's permutations.
  Matrix a;
  std::array<std::uint8_t, kTrBytes> tr;
  std::array<std::uint8_t, kCrhBytes> mu;
  const Shake256Job hashes[2] = {{{}, pk, tr}, {tr, message, mu, /*after_previous=*/true}};
  expand_matrix_with(a, rho, hashes);
  Poly c;
  sample_challenge(c, std::span(c_tilde).first<kSeedBytes>());

  // w1' = UseHint(h, A z - c t1 2^d)
  vec_ntt(z);
  PolyVecK w1;
  matrix_multiply(w1, a, z);
  ntt(c);
  for (auto& p : t1) poly_shiftl(p);
  vec_ntt(t1);
  vec_scale(t1, c, t1);
  vec_sub(w1, w1, t1);
  vec_reduce(w1);
  vec_invntt_tomont(w1);
  vec_caddq(w1);
  vec_use_hint(w1, h);

  std::array<std::uint8_t, kK * kPolyW1Bytes> w1_packed;
  pack_w1(w1_packed, w1);
  return commitment_hash(mu, w1_packed) == c_tilde;
}

std::optional<std::vector<std::uint8_t>> open(std::span<const std::uint8_t> public_key,
                                              std::span<const std::uint8_t> signed_message) {
  if (signed_message.size() < kSignatureBytes) return std::nullopt;
  const auto message = signed_message.subspan(kSignatureBytes);
  if (!verify(public_key, message, signed_message.first(kSignatureBytes))) return std::nullopt;
  return std::vector<std::uint8_t>(message.begin(), message.end());
}

}  // namespace vorl::dilithium3
