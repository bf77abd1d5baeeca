#include "crypto/mlkem/mlkem768.h"

#include <algorithm>

#include "crypto/ct.h"
#include "crypto/keccak/keccak.h"
#include "crypto/keccak/keccak_x4.h"
#include "crypto/mlkem/mlkem_kpke.h"
#include "crypto/mlkem/mlkem_params.h"
#include "crypto/mlkem/mlkem_poly.h"
#include "crypto/random.h"

namespace vorl::mlkem768 {

using detail::kCtBytes;
using detail::kDkBytes;
using detail::kEkBytes;
using detail::kPolyBytes;
using detail::kPolyVecBytes;

static_assert(kPublicKeyBytes == kEkBytes && kSecretKeyBytes == kDkBytes && kCiphertextBytes == kCtBytes);

struct ExpandedSecretKey::State {
  detail::PolyVec s_hat;
  detail::PkePublic pk;
  std::array<std::uint8_t, 32> h;  // H(ek)
  std::array<std::uint8_t, 32> z;
  std::array<std::uint8_t, kEkBytes> ek;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { vorl::crypto::secure_wipe(this, sizeof *this); }
};

namespace {

// Buffers holding secrets, wiped on every path out of the function.
template <std::size_t N>
struct SecretBuf {
  std::array<std::uint8_t, N> b;
  SecretBuf() = default;
  SecretBuf(const SecretBuf&) = delete;
  SecretBuf& operator=(const SecretBuf&) = delete;
  ~SecretBuf() { vorl::crypto::secure_wipe(b.data(), b.size()); }
  std::uint8_t* data() noexcept { return b.data(); }
};

// 0xff when a and b are equal, else 0, without a data-dependent branch. The
// empty asm stops the compiler from turning the mask back into a branch.
std::uint8_t equal_mask(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) noexcept {
  std::uint32_t diff = 0;
  for (std::size_t i = 0; i < n; ++i) diff |= static_cast<std::uint32_t>(a[i] ^ b[i]);
  std::uint32_t is_equal = (diff - 1) >> 31;  // diff < 256, so 1 iff diff == 0
  __asm__("" : "+r"(is_equal));
  return static_cast<std::uint8_t>(-is_equal);
}

bool public_key_passes_modulus_check(std::span<const std::uint8_t> ek) noexcept {
  for (int i = 0; i < detail::kK; ++i)
    if (!detail::poly_decode12_is_canonical(ek.data() + i * kPolyBytes)) return false;
  return true;
}

Encapsulation encaps_checked(std::span<const std::uint8_t> ek, std::span<const std::uint8_t, 32> m) {
    // H(ek) runs beside the matrix expansion.
  auto pk = std::make_unique<detail::PkePublic>();
  std::array<std::uint8_t, 32> h;
  const crypto::SpongeJob hash_ek{ek, h, 0x06};
  detail::pke_expand_public(*pk, ek.data(), {&hash_ek, 1});

    // (K, r) = G(m || H(ek))
  SecretBuf<64> g_in;
  std::copy(m.begin(), m.end(), g_in.b.begin());
  std::copy(h.begin(), h.end(), g_in.b.begin() + 32);
  SecretBuf<64> k_r;
  k_r.b = crypto::sha3_512(g_in.b);

  Encapsulation out;
  out.ciphertext.resize(kCtBytes);
  detail::pke_encrypt(out.ciphertext.data(), *pk, m.data(), k_r.data() + 32);
  std::copy_n(k_r.b.begin(), 32, out.shared_secret.begin());
  return out;
}

}  // namespace

KeyPair keygen_derand(std::span<const std::uint8_t, 32> d, std::span<const std::uint8_t, 32> z) {
  KeyPair kp;
  kp.public_key.resize(kEkBytes);
  kp.secret_key = vorl::crypto::SecureBytes(kDkBytes);
  std::uint8_t* dk = kp.secret_key.data();
  detail::pke_keygen(kp.public_key.data(), dk, d.data());
  std::copy(kp.public_key.begin(), kp.public_key.end(), dk + kPolyVecBytes);
  const auto h = crypto::sha3_256(kp.public_key);
  std::copy(h.begin(), h.end(), dk + kPolyVecBytes + kEkBytes);
  std::copy(z.begin(), z.end(), dk + kPolyVecBytes + kEkBytes + 32);
  return kp;
}

KeyPair keygen() {
  SecretBuf<64> seeds;
  vorl::crypto::random_bytes(seeds.b);
  return keygen_derand(std::span<const std::uint8_t, 32>(seeds.data(), 32),
                       std::span<const std::uint8_t, 32>(seeds.data() + 32, 32));
}

std::optional<Encapsulation> encaps_derand(std::span<const std::uint8_t> public_key,
                                           std::span<const std::uint8_t, 32> m) {
  if (public_key.size() != kEkBytes || !public_key_passes_modulus_check(public_key)) return std::nullopt;
  return encaps_checked(public_key, m);
}

std::optional<Encapsulation> encaps(std::span<const std::uint8_t> public_key) {
  if (public_key.size() != kEkBytes || !public_key_passes_modulus_check(public_key)) return std::nullopt;
  SecretBuf<32> m;
  vorl::crypto::random_bytes(m.b);
  return encaps_checked(public_key, std::span<const std::uint8_t, 32>(m.b));
}

std::optional<ExpandedSecretKey> ExpandedSecretKey::from_secret_key(std::span<const std::uint8_t> secret_key) {
  if (secret_key.size() != kDkBytes) return std::nullopt;
  const std::uint8_t* dk = secret_key.data();
  const std::span<const std::uint8_t> ek(dk + kPolyVecBytes, kEkBytes);
  const std::span<const std::uint8_t> h(dk + kPolyVecBytes + kEkBytes, 32);
    // The hash check runs beside the matrix expansion; the key is refused after both.
  auto state = std::make_unique<State>();
  std::array<std::uint8_t, 32> h_computed;
  const crypto::SpongeJob hash_ek{ek, h_computed, 0x06};
  detail::pke_expand_public(state->pk, ek.data(), {&hash_ek, 1});
  if (!vorl::crypto::ct_equal(h_computed, h)) return std::nullopt;
  detail::pke_decode_secret(state->s_hat, dk);
  std::copy(h.begin(), h.end(), state->h.begin());
  std::copy_n(dk + kPolyVecBytes + kEkBytes + 32, 32, state->z.begin());
  std::copy(ek.begin(), ek.end(), state->ek.begin());
  return ExpandedSecretKey(std::move(state));
}

ExpandedSecretKey::ExpandedSecretKey(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
ExpandedSecretKey::ExpandedSecretKey(ExpandedSecretKey&&) noexcept = default;
ExpandedSecretKey& ExpandedSecretKey::operator=(ExpandedSecretKey&&) noexcept = default;
ExpandedSecretKey::~ExpandedSecretKey() = default;

std::span<const std::uint8_t, kPublicKeyBytes> ExpandedSecretKey::public_key() const noexcept { return state_->ek; }

namespace {

// 0xff when c' = Encrypt(ek, m', r') equals c (the capsule was made for this key), else 0.
std::uint8_t reencryption_mask(const detail::PkePublic& pk, const std::uint8_t* m, const std::uint8_t* r,
                               const std::uint8_t* c) noexcept {
  SecretBuf<kCtBytes> c_prime;
  detail::pke_encrypt(c_prime.data(), pk, m, r);
  return equal_mask(c, c_prime.data(), kCtBytes);
}

// Decaps after K_bar: m' = Decrypt(dk, c); (K', r') = G(m' || h); c' = Encrypt(ek, m', r');
// K' when c' == c, else K_bar.
void decaps_with_rejection_key(const detail::PolyVec& s_hat, const detail::PkePublic& pk,
                               std::span<const std::uint8_t, 32> h, const std::uint8_t* c, const std::uint8_t* k_bar,
                               std::uint8_t* out) noexcept {
  SecretBuf<64> g_in;
  detail::pke_decrypt(g_in.data(), s_hat, c);
  std::copy(h.begin(), h.end(), g_in.b.begin() + 32);
  SecretBuf<64> k_r;
  k_r.b = crypto::sha3_512(g_in.b);
  const std::uint8_t keep = reencryption_mask(pk, g_in.data(), k_r.data() + 32, c);
  for (std::size_t i = 0; i < kSharedSecretBytes; ++i)
    out[i] = static_cast<std::uint8_t>(k_bar[i] ^ (keep & (k_r.b[i] ^ k_bar[i])));
}

}  // namespace

// The hash check of the key (H(ek) against the stored h) and K_bar = J(z || c)
// are both nine SHA3/SHAKE256 blocks: they run in two lanes of the matrix
// expansion's four-way permutations, then the rest as with an expanded key,
// whose parts live on the stack here. A key failing the check is refused after
// the (public) matrix was expanded for nothing.
std::optional<std::array<std::uint8_t, kSharedSecretBytes>> decaps(std::span<const std::uint8_t> secret_key,
                                                                   std::span<const std::uint8_t> ciphertext) {
  if (ciphertext.size() != kCtBytes || secret_key.size() != kDkBytes) return std::nullopt;
  const std::uint8_t* dk = secret_key.data();
  const std::span<const std::uint8_t> ek(dk + kPolyVecBytes, kEkBytes);
  const std::span<const std::uint8_t, 32> h(dk + kPolyVecBytes + kEkBytes, 32);
  const std::uint8_t* z = dk + kPolyVecBytes + kEkBytes + 32;

  SecretBuf<32 + kCtBytes> j_in;
  std::copy_n(z, 32, j_in.b.begin());
  std::copy(ciphertext.begin(), ciphertext.end(), j_in.b.begin() + 32);
  std::array<std::uint8_t, 32> h_computed;
  SecretBuf<32> k_bar;
  struct Expanded {
    detail::PolyVec s_hat;
    detail::PkePublic pk;
    ~Expanded() { vorl::crypto::secure_wipe(&s_hat, sizeof s_hat); }
  };
  Expanded key;
  const crypto::SpongeJob hashes[2] = {{ek, h_computed, 0x06}, {j_in.b, k_bar.b, 0x1f}};
  detail::pke_expand_public(key.pk, ek.data(), hashes);
  if (!vorl::crypto::ct_equal(h_computed, h)) return std::nullopt;
  detail::pke_decode_secret(key.s_hat, dk);
  std::array<std::uint8_t, kSharedSecretBytes> out;
  decaps_with_rejection_key(key.s_hat, key.pk, h, ciphertext.data(), k_bar.data(), out.data());
  return out;
}

std::array<std::uint8_t, kSharedSecretBytes> ExpandedSecretKey::decaps(
    std::span<const std::uint8_t, kCiphertextBytes> ciphertext) const noexcept {
  const State& st = *state_;

    // K_bar = J(z || c)
  SecretBuf<32> k_bar;
  crypto::Keccak j = crypto::Keccak::shake256();
  j.absorb(st.z);
  j.absorb(ciphertext);
  j.squeeze(k_bar.b);

  std::array<std::uint8_t, kSharedSecretBytes> out;
  decaps_with_rejection_key(st.s_hat, st.pk, st.h, ciphertext.data(), k_bar.data(), out.data());
  return out;
}

unsigned ExpandedSecretKey::trial_decaps(
    std::span<const std::span<const std::uint8_t, kCiphertextBytes>> ciphertexts,
    std::span<std::array<std::uint8_t, kSharedSecretBytes>, 4> secrets) const noexcept {
  const State& st = *state_;
  const std::size_t count = std::min<std::size_t>(ciphertexts.size(), 4);
    // m' = Decrypt(dk, c) for each, then the four G(m' || h) side by side (idle lanes cost nothing
    // more: the four-way permutation runs once either way).
  SecretBuf<4 * 64> g_in;
  SecretBuf<4 * 64> k_r;
  std::array<crypto::SpongeJob, 4> g{};
  for (std::size_t n = 0; n < count; ++n) {
    std::uint8_t* in = g_in.data() + 64 * n;
    detail::pke_decrypt(in, st.s_hat, ciphertexts[n].data());
    std::copy(st.h.begin(), st.h.end(), in + 32);
    g[n] = {std::span<const std::uint8_t>(in, 64), std::span(k_r.data() + 64 * n, 64), 0x06};
  }
  crypto::sponge_x4(72, g);

  unsigned found = 0;
  for (std::size_t n = 0; n < 4; ++n) {
    if (n >= count) {
      secrets[n].fill(0);
      continue;
    }
    const std::uint8_t* k = k_r.data() + 64 * n;
    const std::uint8_t keep = reencryption_mask(st.pk, g_in.data() + 64 * n, k + 32, ciphertexts[n].data());
    for (std::size_t i = 0; i < kSharedSecretBytes; ++i) secrets[n][i] = static_cast<std::uint8_t>(keep & k[i]);
    found |= (keep & 1u) << n;
  }
  return found;
}

}  // namespace vorl::mlkem768
