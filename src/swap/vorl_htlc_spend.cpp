/*
 * Finds the locks made under a hash, works out which are already spent, and submits a transaction
 * that spends one of them. spend_vorl_lock drives the sequence: it reads the contracts, has
 * locks_of_hash pair locks with their spends, picks one through own_lock or first_unspent_lock,
 * then builds and posts the spend. The locks point into the entries read, so those entries must
 * outlive them.
 */
#include "swap/vorl_htlc_spend.h"

#include "crypto/blake3.h"
#include "crypto/hex.h"
#include "crypto/wipe.h"
#include "ledger/balance.h"
#include "ledger/commitment.h"
#include "ledger/key_images.h"
#include "ledger/ledger_scan.h"
#include "ledger/network_queries.h"
#include "ledger/open_vorl_wallet.h"
#include "ledger/owned_output.h"
#include "ledger/spend.h"
#include "ledger/stealth.h"
#include "node/tor_fetch.h"
#include "swap/claim_vorlcoin_swap.h"
#include "swap/swap_error.h"

namespace vorl::swap {

// Locks are gathered in a first pass and spends matched in a second, so a spend listed before its
// lock still counts.
std::vector<LockState> locks_of_hash(const std::vector<ledger::LedgerEntry>& entries, std::string_view hash) {
  std::vector<LockState> locks;
  for (const auto& e : entries) {
    if (!e.transaction) continue;
    const auto* lock = std::get_if<ledger::tx_type::HTLCLock>(&e.transaction->tx_type);
    // LockState::output() reads outputs[0] unchecked, so a lock without outputs must be dropped
    // here.
    if (lock == nullptr || lock->hash != hash || e.transaction->outputs.empty()) continue;
    locks.push_back(LockState{&e});
  }
  if (locks.empty()) return locks;
  for (const auto& e : entries) {
    if (!e.transaction) continue;
    const auto* claim = std::get_if<ledger::tx_type::HTLCClaim>(&e.transaction->tx_type);
    const auto* refund = std::get_if<ledger::tx_type::HTLCRefund>(&e.transaction->tx_type);
    if (claim != nullptr && !secret_opens_hash(claim->secret, hash)) continue;
    if (refund != nullptr && refund->hash != hash) continue;
    if (claim == nullptr && refund == nullptr) continue;
    // Several locks may share the hash, so each spend is tried against all of them.
    for (auto& l : locks) {
      const auto& out = l.output();
      // The image depends on the lock's own capsule, so it is recomputed for each lock.
      const std::string image = claim != nullptr
                                    ? ledger::htlc_spend_key_image("CLAIM_", claim->secret, out.kyber_capsule)
                                    : ledger::htlc_spend_key_image("REFUND_", hash, out.kyber_capsule);
      for (const auto& in : e.transaction->inputs) {
        // Either match is enough; an input is passed over only when both differ.
        if (in.commitment != out.lattice_commitment && in.pq_ring_signature.key_image != image) continue;
        const ledger::LedgerEntry*& slot = claim != nullptr ? l.claim : l.refund;
        // A later spend of the same lock never replaces the first one found.
        if (slot == nullptr) slot = &e;
        break;
      }
    }
  }
  return locks;
}

// The result points into `locks` and is valid only as long as that vector.
const LockState* first_unspent_lock(const std::vector<LockState>& locks) {
  for (const auto& l : locks) {
    if (!l.spent()) return &l;
  }
  return nullptr;
}

const LockState* own_lock(const std::vector<LockState>& locks, const mlkem768::ExpandedSecretKey& key,
                          std::string_view own_public_hex, bool unspent_only) {
  for (const auto& l : locks) {
    if (unspent_only && l.spent()) continue;
    if (ledger::recognise_output(l.output(), key, own_public_hex, true)) return &l;
  }
  return nullptr;
}

asio::awaitable<Status> spend_vorl_lock(HtlcSpend spend) {
  crypto::WipeOnExit wipe_key(spend.own_kyber_secret_hex);
  const auto opened = co_await ledger::open_vorl_contracts(spend.vorl_address, spend.own_kyber_secret_hex);
  if (!opened) co_return fail(opened.error());
  const auto locks = locks_of_hash(opened->ledger->contracts, spend.hash);
  // Points into `locks`, which points into `opened`; both stay in the coroutine frame until the
  // end.
  const LockState* chosen = nullptr;
  if (!spend.own_kyber_secret_hex.empty()) {
    auto key = ledger::expand_kyber_secret(spend.own_kyber_secret_hex);
    if (!key) co_return fail(std::move(key.error()));
    chosen = own_lock(locks, *key, spend.vorl_address, true);
  } else {
    chosen = first_unspent_lock(locks);
  }
  if (chosen == nullptr) co_return fail(SwapError::NoLock);
  const ledger::TransactionOutput* lock = &chosen->output();

  ledger::TransactionInput input;
  input.pq_ring_signature.key_image =
      ledger::htlc_spend_key_image(spend.key_image_prefix, spend.key_image_middle, lock->kyber_capsule);
  input.commitment = lock->lattice_commitment;
  input.source_height = 0;

  if (const auto address = ledger::check_recipient_key(spend.vorl_address); !address) co_return fail(address.error());
  const std::uint64_t flames = ledger::vorl_to_flames(spend.amount);
  // Keeps the unsigned subtraction below from wrapping or giving zero: 1000 flames are refused,
  // while 2 VORL are 2000000000 flames and pay out 1999999000.
  if (flames <= ledger::kFee) co_return fail(SwapError::LockTooSmall);
  const std::uint64_t value = flames - ledger::kFee;
  auto output =
      ledger::make_stealth_output(spend.vorl_address, value, ledger::commit(value, ledger::random_blinding()));
  if (!output) co_return fail(std::move(output.error()));

  ledger::Transaction tx;
  tx.tx_type = std::move(spend.tx_type);
  tx.inputs.push_back(std::move(input));
  tx.outputs.push_back(std::move(*output));
  tx.fee = ledger::kFee;
  tx.dilithium_signature = spend.hash;
  co_return co_await ledger::submit_transaction(tx, {});
}

}  // namespace vorl::swap
