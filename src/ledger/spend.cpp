/*
 * Turns amounts into flames, gathers the wallet's coins, balances component 0 of the commitments,
 * then signs and submits. Data runs from the CoinSelection through sum_first_components and
 * make_change_output into the outputs, which sign_spend signs before it adds the inputs.
 * submit_transaction comes last and is the step that writes to the spent file. The coroutines read
 * several arguments in place, so the caller's objects must live until each await ends.
 */
#include "ledger/spend.h"

#include <charconv>
#include <cmath>

#include "crypto/dilithium/dilithium3.h"
#include "crypto/hex.h"
#include "ledger/canonical_text.h"
#include "ledger/commitment.h"
#include "ledger/ledger_scan.h"
#include "ledger/network_queries.h"
#include "ledger/open_vorl_wallet.h"
#include "ledger/record_json.h"
#include "ledger/spent_file.h"
#include "ledger/stealth.h"
#include "ledger/transfer_error.h"
#include "ledger/transfer_signature.h"
#include "node/tor_fetch.h"

namespace vorl::ledger {

std::uint64_t saturating_u64(double value) {
  // NaN needs its own test: it compares false with everything, so it would otherwise reach the
  // cast, which is undefined for it.
  if (std::isnan(value) || value <= 0) return 0;
  // The literal is 2^64, which a double holds exactly; UINT64_MAX has no exact double. Casting a
  // value this large would be undefined.
  if (value >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(value);
}

std::uint64_t vorl_to_flames(double vorl) { return saturating_u64(vorl * 1e9); }

// The test subtracts from the maximum, so it cannot overflow itself.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

std::string shortest_decimal(double v) {
  // Large enough for any finite double in fixed form: up to 309 integer digits, or some 340
  // characters for the tiniest values. to_chars writes no terminator, hence the length taken from
  // r.ptr.
  char buf[512];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

asio::awaitable<Result<CoinSelection>> gather_coins(std::uint64_t needed, std::string kyber_secret_hex,
                                                    std::string kyber_public_hex,
                                                    std::string_view dilithium_secret_hex) {
  crypto::WipeOnExit wipe_secret(kyber_secret_hex);
  // The refresh's reading, when one is kept; its errors in the order given above.
  auto wallet = co_await open_vorl_wallet(kyber_public_hex, kyber_secret_hex, dilithium_secret_hex);
  if (!wallet) co_return fail(std::move(wallet.error()));
  // Success does not mean that `needed` was reached; the callers compare the selection's total
  // with it themselves.
  co_return select_coins(*wallet->ledger, wallet->spent, needed, wallet->height);
}

Result<std::uint64_t> sum_first_components(std::span<const OwnedCoin> coins) {
  // Kept unreduced in 64 bits; balance_mod_q reduces it later.
  std::uint64_t s = 0;
  for (const auto& c : coins) {
    // Reading element 0 of an empty vector would be undefined, so such a coin fails the whole
    // spend.
    if (c.commitment.t_vector.empty()) return fail(TransferError::CoinWithoutCommitment);
    s += c.commitment.t_vector[0];
  }
  return s;
}

std::uint32_t balance_mod_q(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  const std::uint64_t q = kQ;
  // Each term is reduced first, and 2q is added because up to two values below q are subtracted
  // from an unsigned number. With q = 17 for illustration, a = 3, b = 5, c = 4 give 3 + 34 − 5 − 4
  // = 28, then 11, which is −6 mod 17.
  return static_cast<std::uint32_t>((a % q + 2 * q - b % q - c % q) % q);
}

Result<TransactionOutput> make_change_output(std::string_view own_public_hex, std::uint64_t change,
                                             std::uint64_t sum_spent, std::uint32_t first_output_t0) {
  LWECommitment c;  // seed of 32 zero bytes
  c.t_vector.resize(4);
  // Chosen so that first_output_t0 + t_0 + enc(fee) equals the spent sum mod q. This component is
  // therefore computed, and just the other three are random.
  c.t_vector[0] = balance_mod_q(sum_spent, enc(kFee), first_output_t0);
  crypto::OsWordSource words;
  for (std::size_t i = 1; i < 4; ++i) c.t_vector[i] = uniform_mod_q(words);
  auto out = make_stealth_output(own_public_hex, change, c);
  if (!out) {
    // The other sealing errors speak of a recipient's key, but the key here is the wallet's own,
    // so they are reworded; a cipher failure passes unchanged.
    if (out.error().is(TransferError::CipherFailed)) return fail(std::move(out.error()));
    return fail(TransferError::BadOwnPublicKey);
  }
  return out;
}

Result<crypto::SecureBytes> decode_dilithium_secret(std::string_view hex) {
  crypto::SecureBytes key(dilithium3::kSecretKeyBytes);
  if (!crypto::hex_decode_into(hex, std::span(key.data(), key.size()))) return fail(TransferError::BadDilithiumKey);
  return key;
}

std::vector<TransactionInput> sign_inputs(std::string_view message, std::span<const OwnedCoin> coins,
                                          std::span<const std::string> decoys,
                                          std::string_view own_dilithium_public_hex,
                                          std::span<const std::uint8_t> secret_key, KeyImageKind kind) {
  std::vector<TransactionInput> inputs;
  for (const auto& coin : coins) {
    // The coin's capsule goes into its ring signature along with the message, decoys and key that
    // all inputs share.
    RingSignature rs = ring_sign(message, decoys, own_dilithium_public_hex, secret_key, coin.capsule, kind);
    TransactionInput in;
    in.pq_ring_inputs = std::move(rs.ring);
    in.pq_ring_signature = std::move(rs.signature);
    in.commitment = coin.commitment;
    in.source_height = coin.height;
    inputs.push_back(std::move(in));
  }
  return inputs;
}

asio::awaitable<Status> sign_spend(Transaction& tx, std::span<const OwnedCoin> coins,
                                   std::string_view dilithium_secret_hex, std::string_view dilithium_public_hex,
                                   KeyImageKind kind) {
  const std::string message = canonical_outputs_text(tx.outputs) + std::to_string(kFee);
  const auto secret = decode_dilithium_secret(dilithium_secret_hex);
  if (!secret) co_return fail(secret.error());
  // A view into `secret`, which stays in the coroutine frame while the decoys are fetched.
  const std::span<const std::uint8_t> sk(secret->data(), secret->size());
  // Signing comes before the network request, so a bad key fails without contacting the node.
  auto signature = sign_transfer(message, sk);
  if (!signature) co_return fail(std::move(signature.error()));
  const auto decoys = co_await fetch_decoys();
  if (!decoys) co_return fail(decoys.error());
  // tx is first written here, once nothing can fail any more, so an error leaves it as the caller
  // built it.
  tx.dilithium_signature = std::move(*signature);
  tx.inputs = sign_inputs(message, coins, *decoys, dilithium_public_hex, sk, kind);
  co_return Status{};
}

asio::awaitable<Status> submit_transaction(const Transaction& tx, std::span<const OwnedCoin> spent) {
  // Done before the POST: a transaction that cannot be written is not sent, and the kept scans
  // stay.
  auto body = write_transaction(tx);
  if (!body) co_return fail(std::move(body.error()));
  const auto sent = co_await node::tor_fetch("POST", "/send_tx", std::move(*body));
  // The list may now hold this transaction (and, for a transfer, our change), even when the
  // answer was lost: a scan kept for the refresh no longer tells the balance.
  forget_shared_scans();
  if (!sent) co_return fail(sent.error());
  if (spent.empty()) co_return Status{};

  std::vector<std::string> capsules;
  for (const auto& c : spent) capsules.push_back(c.capsule);
  append_spent(capsules);
  co_return Status{};
}

}  // namespace vorl::ledger
