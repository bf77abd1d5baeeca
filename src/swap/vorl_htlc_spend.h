// What the claim and the refund of a VORL hash-time-locked contract share: finding the lock on
// the ledger, the key image, and the one-input, one-output spend they submit.
//
// The claim cannot open the locked output (it is sealed to the seller); the refund opens it only
// to tell the seller's own lock from a stranger's. Neither signs anything: the spend carries the
// secret (claim) or the hash (refund) and the node's rules decide. The amount comes from the
// page's figure, not from the locked output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "crypto/mlkem/mlkem768.h"
#include "ledger/ledger_list.h"
#include "ledger/records.h"

namespace vorl::swap {

// Anyone may lock coins under a swap's public hash, before the seller and with a timeout that
// never ends: a lock is not the seller's because it carries the hash. So the readers below see
// every lock of a hash together with what already spent it, and the seller's own lock is the
// one whose output its Kyber key opens.

// One lock of a hash and what spent its output 0. A claim or refund spends it when its input
// carries the lock output's commitment (what the node names the coin by) or the key image a
// claim (with that claim's own secret text) or a refund of this lock carries.
struct LockState {
  const ledger::LedgerEntry* lock = nullptr;
  const ledger::LedgerEntry* claim = nullptr;   // the first claim of it, in the node's order
  const ledger::LedgerEntry* refund = nullptr;  // the first refund of it
  [[nodiscard]] bool spent() const { return claim != nullptr || refund != nullptr; }
  [[nodiscard]] const ledger::TransactionOutput& output() const { return lock->transaction->outputs[0]; }
};

// Every lock of `entries` whose `hash` equals `hash` byte for byte and which has an output, in
// the node's order. A claim counts only when its secret opens the hash, a refund only when it
// names the hash.
[[nodiscard]] std::vector<LockState> locks_of_hash(const std::vector<ledger::LedgerEntry>& entries,
                                                   std::string_view hash);

// The first lock not yet spent; nullptr when every lock is spent or there is none.
[[nodiscard]] const LockState* first_unspent_lock(const std::vector<LockState>& locks);

// The first lock whose output 0 `key` opens (the seller's own: the seller seals its lock to
// itself), passing over spent ones when `unspent_only`; nullptr when none.
[[nodiscard]] const LockState* own_lock(const std::vector<LockState>& locks, const mlkem768::ExpandedSecretKey& key,
                                        std::string_view own_public_hex, bool unspent_only);

struct HtlcSpend {
  ledger::TransactionType tx_type;        // HTLCClaim{secret} or HTLCRefund{hash}
  std::string key_image_prefix;   // "CLAIM_" or "REFUND_"
  std::string key_image_middle;   // the secret text or the hash text, unchanged
  std::string hash;               // the hash lock: finds the lock, and is the signature text
  std::string vorl_address;       // receives the coins
  double amount = 0;              // VORL, the trade's figure
  // The spender's own Kyber secret key (hex) when the lock to spend is its own (a refund): only
  // a lock it opens is taken. Empty: the first lock not yet spent. Wiped after use.
  std::string own_kyber_secret_hex;
};

// The list's contract elements as the refresh read them (ledger::open_vorl_contracts with
// `vorl_address` and `own_kyber_secret_hex`: a kept scan at the node's height, else
// GET "/all_transactions", through the scan file when the key is given), the lock (own_lock when
// `own_kyber_secret_hex` is given, LedgerError::BadOwnKyberKey when it does
// not expand; first_unspent_lock otherwise; SwapError::NoLock when none), the key image, the address check, the amount (× 1e9 truncated and
// saturated; 1000 flames or less refused), then one `Transaction`: `tx_type` as given; one
// input with an empty ring, key image as above, `c0` empty, no responses or keys, the lock
// output's commitment copied, `source_height` 0; one output sealed to `vorl_address` for
// amount − 1000 flames with its own commitment commit(value, fresh r) (not balanced against the
// lock); `fee` 1000; `dilithium_signature` = `hash`. POSTs it to "/send_tx". Nothing of the spend is
// written locally (the lock output never counts in a balance); with a key, the reading updates
// the wallet folder's scan file as any reading of the list does.
// Errors, in this order: tor_fetch's unchanged, LedgerError::UnreadableList (the list is not a
// JSON array), SwapError::NoLock, TransferError::BadAddress / TransferError::CorruptKyberKey
// (`vorl_address` not hex / not a 1184-byte key), SwapError::LockTooSmall (each command words
// these two), TransferError::CipherFailed, the JSON writer's error, then the node's refusal of
// "/send_tx". Nothing is submitted after a failure.
[[nodiscard]] asio::awaitable<Status> spend_vorl_lock(HtlcSpend spend);

}  // namespace vorl::swap
