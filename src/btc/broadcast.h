// Broadcasting a Bitcoin transaction so that a lost answer never turns into a second payment:
// when the answer to POST /tx is missing, cut or unreadable, the Esplora servers are asked
// whether they know the transaction before anything is reported.
#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"
#include "bitcoin/transaction.h"
#include "btc/esplora_client.h"

namespace vorl::btc {

// How much of a server's refusal an error text quotes.
inline constexpr std::size_t kRefusalQuoteBytes = 500;

// What the servers know of a transaction.
enum class TxSeen { Known, Unknown, Unreachable };

// GET /tx/TXID on the primary base, then the fallback: Known as soon as one answers 200 with a
// JSON object whose "txid" is `txid_hex`; Unknown when none does and at least one answered 404;
// Unreachable otherwise (no answer, or answers that say nothing).
[[nodiscard]] TxSeen look_up_transaction(const std::string& txid_hex);

// How a broadcast went.
struct BroadcastOutcome {
  enum class Kind { Accepted, Refused, Lost } kind = Kind::Accepted;
  std::string refusal;  // Refused: the server's status and text, at most kRefusalQuoteBytes of it
  net::HttpResponse response;  // Refused: the answer, its body cut to kRefusalQuoteBytes
  TxSeen seen = TxSeen::Known;  // Lost: what the servers then said of the transaction
};

// POSTs `tx` through `client`. A 2xx answer whose body is the transaction's id (display form,
// surrounding white space allowed) is Accepted; a complete answer with another status is
// Refused ("réponse HTTP N : TEXT"); anything else (no answer, a cut or unreadable one, a 2xx
// whose body is not the id) is Lost and look_up_transaction says what became of it: Known
// counts as Accepted.
[[nodiscard]] BroadcastOutcome broadcast_checked(EsploraClient& client, const bitcoin::Transaction& tx);

// The French text for a lost answer of transaction `txid_hex` that the servers do not know
// (Unknown: "not seen, a retry is safe") or could not be asked (Unreachable: "check first").
[[nodiscard]] std::string lost_broadcast_text(TxSeen seen, const std::string& txid_hex);

}  // namespace vorl::btc
