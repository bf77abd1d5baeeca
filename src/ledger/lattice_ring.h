// Ring signatures over decoy Dilithium3 keys: each spent coin is proven by a signature that the
// spender holds the secret of one ring member, without telling which, plus a key image that
// repeats whenever the same key spends the same coin.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "ledger/commitment.h"  // q, shared with the commitments
#include "ledger/records.h"

namespace vorl::ledger {

inline constexpr std::uint32_t kRingA[4] = {1337, 2674, 4011, 5348};
inline constexpr std::size_t kMinDecoys = 10;

// GET "/get_decoys/10": the body read as a JSON array of strings (Dilithium3 public keys in
// hex, not validated). A ring topped up with fresh keys that no one else holds would single the
// spender out, so no list means no signature:
//  - the exchange fails: "❌ Clés leurres indisponibles : rien n'a été envoyé (" + its text + ")";
//  - the body is anything but an array of strings:
//    "❌ Clés leurres illisibles : la réponse du nœud n'est pas une liste de clés, rien n'a été envoyé".
[[nodiscard]] asio::awaitable<Result<std::vector<std::string>>> fetch_decoys();

enum class KeyImageKind {
  Hashed,  // hex of BLAKE3(hex of the secret key || capsule): transfers
  Ticket,  // "ticket_" + capsule: lottery tickets
};

struct RingSignature {
  std::vector<std::string> ring;  // becomes pq_ring_inputs
  PQLatticeRingSignature signature;
};

// Signs `message` (M) for the coin whose kyber_capsule is `capsule`:
//  - the ring is `decoys`, topped up to 10 with fresh Dilithium3 public keys, plus
//    `own_public_hex`, shuffled (Fisher–Yates, OS generator); π = first position equal to it;
//  - the signer's secret s_j = LE32(secret_key[4j..4j+3]) mod q, p_π = a_j·s_j mod q;
//  - c_(π+1) = H(M ‖ ring[π] ‖ LE32(a_j·y_j mod q)…) for fresh y; every other member i in ring
//    order draws p_i0, z_i0, …, p_i3, z_i3 and c_(i+1) = H(M ‖ ring[i] ‖ LE32(w_i0)…) with
//    w_ij = (a_j·z_ij mod q + scalar(c_i)·p_ij mod q) mod q; z_π = y − scalar(c_π)·s mod q;
//  - H is BLAKE3-256; scalar(c) = LE32(c[0..3]) mod q; c0 = hex of c_0.
// `secret_key` must be the 4032-byte Dilithium3 secret key (the caller checks it): a checked
// build stops on another size, the released one reads missing bytes as zeros.
// Cannot fail. Secret intermediates are wiped.
[[nodiscard]] RingSignature ring_sign(std::string_view message, std::span<const std::string> decoys,
                                      std::string_view own_public_hex, std::span<const std::uint8_t> secret_key,
                                      std::string_view capsule, KeyImageKind kind = KeyImageKind::Hashed);

// Walks the ring from c0 with the published responses and keys: true when every vector has 4
// values below q, the sizes agree with the ring and the walk returns to c0.
[[nodiscard]] bool ring_verify(std::string_view message, std::span<const std::string> ring,
                               const PQLatticeRingSignature& signature);

}  // namespace vorl::ledger
