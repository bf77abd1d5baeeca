/*
 * Finds a hash lock in the node's ledger and builds the single transaction that spends it.
 * spend_vorl_lock fetches the list, copies what it needs from the lock's first output, seals a new
 * output to the recipient and submits the result. Each step can end the coroutine early, and the
 * submission comes last, so a failed step sends nothing.
 */
#include "swap/vorl_htlc_spend.h"

#include "crypto/blake3.h"
#include "crypto/hex.h"
#include "ledger/network_queries.h"
#include "pq/commitment.h"
#include "pq/spend.h"
#include "pq/stealth.h"

namespace vorl::swap {

const LedgerEntry* find_lock_entry(const std::vector<LedgerEntry>& entries, std::string_view hash) {
  for (const auto& e : entries) {
    if (!e.transaction) continue;
    const auto* lock = std::get_if<tx_type::HTLCLock>(&e.transaction->tx_type);
    // Requiring an output here is what lets find_lock_output index outputs[0] without a check of
    // its own.
    if (lock == nullptr || lock->hash != hash || e.transaction->outputs.empty()) continue;
    return &e;
  }
  return nullptr;
}

const TransactionOutput* find_lock_output(const std::vector<LedgerEntry>& entries, std::string_view hash) {
  const LedgerEntry* e = find_lock_entry(entries, hash);
  return e == nullptr ? nullptr : &e->transaction->outputs[0];
}

std::string htlc_key_image(std::string_view prefix, std::string_view middle, std::string_view capsule) {
  // The hasher sees one continuous byte stream, so the separate updates give the same digest as
  // hashing the joined text.
  crypto::Blake3Hasher h;
  h.update(prefix);
  h.update(middle);
  h.update(std::string_view("_"));
  h.update(capsule);
  return hex_encode(h.finalize());
}

asio::awaitable<Status> spend_vorl_lock(HtlcSpend spend) {
  // Only the lock is needed from the list: no key, so no trial opening.
  const auto ledger = co_await fetch_scanned_ledger("Erreur JSON", nullptr, {});
  if (!ledger) co_return fail(ledger.error());
  // `lock` points into `ledger->entries`, so `ledger` must stay alive and unchanged until the
  // capsule and commitment have been read.
  const TransactionOutput* lock = find_lock_output(ledger->entries, spend.hash);
  if (lock == nullptr) co_return fail(std::move(spend.no_lock_text));

  TransactionInput input;
  input.pq_ring_signature.key_image = htlc_key_image(spend.key_image_prefix, spend.key_image_middle,
                                                     lock->kyber_capsule);
  input.commitment = lock->lattice_commitment;
  input.source_height = 0;

  if (const auto address = pq::check_recipient_key(spend.vorl_address); !address) co_return fail(address.error());
  const std::uint64_t flames = pq::vorl_to_flames(spend.amount);
  // Tested before the subtraction because the values are unsigned: 1000 flames would leave an
  // empty output and 999 would wrap around. 1001 is the smallest amount accepted and pays out 1.
  if (flames <= pq::kFee) co_return fail(std::move(spend.too_small_text));
  const std::uint64_t value = flames - pq::kFee;
  auto output = pq::make_stealth_output(spend.vorl_address, value, pq::commit(value, pq::random_blinding()));
  if (!output) co_return fail(std::move(output.error()));

  Transaction tx;
  tx.tx_type = std::move(spend.tx_type);
  tx.inputs.push_back(std::move(input));
  tx.outputs.push_back(std::move(*output));
  tx.fee = pq::kFee;
  tx.dilithium_signature = spend.hash;
  co_return co_await pq::submit_transaction(tx, {});
}

}  // namespace vorl::swap
