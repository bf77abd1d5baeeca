// What the claim and the refund of a VORL hash-time-locked contract share: finding the lock on
// the ledger, the key image, and the one-input, one-output spend they submit.
//
// Neither command can open the locked output (it is sealed to the seller) nor signs anything:
// the spend carries the secret (claim) or the hash (refund) and the node's rules decide. The
// amount comes from the page's figure, not from the locked output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "ledger/ledger_list.h"
#include "ledger/records.h"

namespace vorl::swap {

// The ledger entry of the first transaction of `entries` (the node's order) whose type is
// `HTLCLock` with `hash` equal to `hash` byte for byte and which has at least one output;
// nullptr when there is none.
[[nodiscard]] const LedgerEntry* find_lock_entry(const std::vector<LedgerEntry>& entries, std::string_view hash);

// Output 0 of the first transaction of `entries` (the node's order) whose type is `HTLCLock`
// with `hash` equal to `hash` byte for byte and which has at least one output; a matching lock
// without outputs is passed over. nullptr when there is none. The lock's `timeout_block` is
// not read.
[[nodiscard]] const TransactionOutput* find_lock_output(const std::vector<LedgerEntry>& entries,
                                                        std::string_view hash);

// The 64 lower-case hex digits of BLAKE3(prefix + middle + "_" + capsule), e.g.
// "CLAIM_" + secret text or "REFUND_" + hash text, then the lock output's `kyber_capsule`.
[[nodiscard]] std::string htlc_key_image(std::string_view prefix, std::string_view middle, std::string_view capsule);

struct HtlcSpend {
  TransactionType tx_type;        // HTLCClaim{secret} or HTLCRefund{hash}
  std::string key_image_prefix;   // "CLAIM_" or "REFUND_"
  std::string key_image_middle;   // the secret text or the hash text, unchanged
  std::string hash;               // the hash lock: finds the lock, and is the signature text
  std::string vorl_address;       // receives the coins
  double amount = 0;              // VORL, the trade's figure
  std::string no_lock_text;       // when no lock is found
  std::string too_small_text;     // when the amount is 1000 flames or less
};

// GET "/all_transactions" read as ledger entries (the reader balance and history use), the lock
// (find_lock_output), the key image, the address check, the amount (× 1e9 truncated and
// saturated; 1000 flames or less refused), then one `Transaction`: `tx_type` as given; one
// input with an empty ring, key image as above, `c0` empty, no responses or keys, the lock
// output's commitment copied, `source_height` 0; one output sealed to `vorl_address` for
// amount − 1000 flames with its own commitment commit(value, fresh r) (not balanced against the
// lock); `fee` 1000; `dilithium_signature` = `hash`. POSTs it to "/send_tx". Nothing is written
// locally: the lock output never counts in a balance.
// Errors, in this order: tor_fetch's texts unchanged, "Erreur JSON" (the list is not a JSON
// array), `no_lock_text`, "Adresse invalide" / "Clé Kyber corrompue" (`vorl_address` not hex /
// not a 1184-byte key), `too_small_text`, "Erreur AES", the JSON writer's text, then the
// node's refusal of "/send_tx". Nothing is submitted after a failure.
[[nodiscard]] asio::awaitable<Status> spend_vorl_lock(HtlcSpend spend);

}  // namespace vorl::swap
