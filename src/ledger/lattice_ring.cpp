/*
 * Makes and checks ring signatures as a closed chain of challenges, each hashed from the message,
 * one ring member and that member's point. ring_sign starts the chain at the signer's place with a
 * random y, fills in the others with random responses, then uses the secret to compute the one
 * response that closes it. ring_verify needs no secret: it recomputes the chain from c0 and
 * compares the ends. Both go through link, response_point and scalar, so a change to one of these
 * changes what verifies.
 */
#include "ledger/lattice_ring.h"

#include <array>

#include "base/check.h"
#include "base/json_reader.h"
#include "crypto/blake3.h"
#include "crypto/dilithium/dilithium3.h"
#include "crypto/hex.h"
#include "crypto/random.h"
#include "crypto/wipe.h"
#include "ledger/commitment.h"
#include "ledger/key_images.h"
#include "ledger/transfer_error.h"
#include "node/tor_fetch.h"

namespace vorl::ledger {
namespace {

using Challenge = std::array<std::uint8_t, 32>;

// Only the first four bytes count, least significant first: 01 00 80 00 is 8388609, which reduces
// to 8192.
std::uint32_t scalar(const Challenge& c) {
  const std::uint32_t v = static_cast<std::uint32_t>(c[0]) | static_cast<std::uint32_t>(c[1]) << 8 |
                          static_cast<std::uint32_t>(c[2]) << 16 | static_cast<std::uint32_t>(c[3]) << 24;
  return v % kQ;
}

// H(M ‖ member ‖ LE32(w_0) … LE32(w_3)), continuing from a hasher that has absorbed M.
Challenge link(const crypto::Blake3Hasher& after_message, std::string_view member, const Vector4& w) {
  // Works on a copy, so the message is absorbed once and the same state serves each member.
  crypto::Blake3Hasher h = after_message;
  h.update(member);
  std::uint8_t le[16];
  for (int j = 0; j < 4; ++j) {
    for (int b = 0; b < 4; ++b) le[4 * j + b] = static_cast<std::uint8_t>(w[j] >> (8 * b));
  }
  h.update(std::span<const std::uint8_t>(le, sizeof le));
  return h.finalize();
}

// Each product is below q², under 2^46, and is reduced before the sum, so nothing overflows 64
// bits.
Vector4 response_point(const Vector4& z, const Vector4& p, std::uint32_t c) {
  Vector4 w{};
  for (int j = 0; j < 4; ++j) {
    const std::uint64_t az = static_cast<std::uint64_t>(kRingA[j]) * z[j] % kQ;
    const std::uint64_t cp = static_cast<std::uint64_t>(c) * p[j] % kQ;
    w[j] = static_cast<std::uint32_t>((az + cp) % kQ);
  }
  return w;
}

}  // namespace

asio::awaitable<Result<std::vector<std::string>>> fetch_decoys() {
  const auto body = co_await node::tor_fetch("GET", "/get_decoys/10");
  if (!body) co_return fail(TransferError::DecoysUnavailable, body.error().text());
  const auto parsed = json_reader::parse_ordered(*body);
  if (!parsed || !parsed->is_array()) co_return fail(TransferError::DecoysUnreadable);
  std::vector<std::string> decoys;
  for (const auto& v : *parsed) {
    // One element of another type refuses the whole list rather than being dropped.
    if (!v.is_string()) co_return fail(TransferError::DecoysUnreadable);
    decoys.push_back(v.get<std::string>());
  }
  co_return decoys;
}

RingSignature ring_sign(std::string_view message, std::span<const std::string> decoys, std::string_view own_public_hex,
                        std::span<const std::uint8_t> secret_key, std::string_view capsule, KeyImageKind kind) {
  VORL_ASSUME(secret_key.size() == dilithium3::kSecretKeyBytes);
  crypto::OsWordSource rng;
  RingSignature out;
  out.ring.assign(decoys.begin(), decoys.end());
  while (out.ring.size() < kMinDecoys) out.ring.push_back(crypto::hex_encode(dilithium3::keygen().public_key));
  // Appended before the shuffle, so the ring has at least 11 members and the search for pi below
  // is sure to end.
  out.ring.emplace_back(own_public_hex);
  auto& ring = out.ring;
  const std::size_t n = ring.size();
  for (std::size_t i = n - 1; i > 0; --i) {
    // The bound is i + 1 so that an element may stay in place; leaving that out would make some
    // orders impossible.
    const std::size_t j = crypto::uniform_below(static_cast<std::uint32_t>(i + 1), [&] { return rng.next(); });
    std::swap(ring[i], ring[j]);
  }
  std::size_t pi = 0;
  while (ring[pi] != own_public_hex) ++pi;

  Vector4 s{};
  for (int j = 0; j < 4; ++j) {
    // Callers pass a checked 4032-byte key; a shorter span reads as zeros rather than past its end.
    const auto at = [&](std::size_t k) -> std::uint32_t { return k < secret_key.size() ? secret_key[k] : 0; };
    const std::uint32_t word = at(4 * j) | at(4 * j + 1) << 8 | at(4 * j + 2) << 16 | at(4 * j + 3) << 24;
    s[j] = word % kQ;
  }
  std::vector<Vector4> p(n), z(n);
  std::vector<Challenge> c(n);
  for (int j = 0; j < 4; ++j) p[pi][j] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(kRingA[j]) * s[j] % kQ);

  crypto::Blake3Hasher after_message;
  after_message.update(message);

  Vector4 y{}, ay{};
  for (auto& v : y) v = uniform_mod_q(rng);
  for (int j = 0; j < 4; ++j) ay[j] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(kRingA[j]) * y[j] % kQ);
  c[(pi + 1) % n] = link(after_message, ring[pi], ay);

  // Visits the n - 1 other members, each using the challenge set just before. With n = 11 and pi =
  // 9 it starts at 10, wraps to 0 and ends at 8, which sets c[9].
  for (std::size_t step = 1; step < n; ++step) {
    const std::size_t i = (pi + step) % n;
    for (int j = 0; j < 4; ++j) {
      p[i][j] = uniform_mod_q(rng);
      z[i][j] = uniform_mod_q(rng);
    }
    c[(i + 1) % n] = link(after_message, ring[i], response_point(z[i], p[i], scalar(c[i])));
  }

  // Known only once the loop has come round, since its last step sets c[pi].
  const std::uint64_t c_pi = scalar(c[pi]);
  for (int j = 0; j < 4; ++j) {
    const std::uint64_t cs = c_pi * s[j] % kQ;
    // Adding q first keeps the difference from going below zero: y = 5 and cs = 8 give 8380414.
    // With this z the verifier's a·z + c·p reduces to a·y, the value hashed at the start.
    z[pi][j] = static_cast<std::uint32_t>((y[j] + kQ - cs) % kQ);
  }

  auto& sig = out.signature;
  // the images the ledger scan matches our coins by: written and read by one implementation
  sig.key_image = kind == KeyImageKind::Ticket ? ticket_key_image(capsule) : transfer_key_image(secret_key, capsule);
  // The chain is published from index 0, not from pi, so the starting point does not show the
  // signer's place.
  sig.c0 = crypto::hex_encode(c[0]);
  for (std::size_t i = 0; i < n; ++i) {
    sig.z_responses.emplace_back(z[i].begin(), z[i].end());
    sig.p_keys.emplace_back(p[i].begin(), p[i].end());
  }
  crypto::secure_wipe(s.data(), sizeof s);
  // y must go as well as s: with the published z and the challenge it gives s back, and ay gives
  // y.
  crypto::secure_wipe(y.data(), sizeof y);
  crypto::secure_wipe(ay.data(), sizeof ay);
  return out;
}

bool ring_verify(std::string_view message, std::span<const std::string> ring, const PQLatticeRingSignature& signature) {
  const std::size_t n = ring.size();
  // An empty ring must be refused here: the loop would not run and c would still equal c0.
  if (n == 0 || signature.z_responses.size() != n || signature.p_keys.size() != n) return false;
  Challenge c0{};
  if (!crypto::hex_decode_into(signature.c0, c0)) return false;
  crypto::Blake3Hasher after_message;
  after_message.update(message);
  Challenge c = c0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& zv = signature.z_responses[i];
    const auto& pv = signature.p_keys[i];
    if (zv.size() != 4 || pv.size() != 4) return false;
    Vector4 z{}, p{};
    for (int j = 0; j < 4; ++j) {
      // Without this bound z and z + q would verify alike, giving one signature several forms.
      if (zv[j] >= kQ || pv[j] >= kQ) return false;
      z[j] = zv[j];
      p[j] = pv[j];
    }
    c = link(after_message, ring[i], response_point(z, p, scalar(c)));
  }
  return c == c0;
}

}  // namespace vorl::ledger
