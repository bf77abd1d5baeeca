// What the two spends of a swap's Bitcoin contract share: the seller's claim (claim_btc_swap)
// and the buyer's refund (refund_btc_swap) take the same five texts from the page, rebuild the
// same contract, list its unspent outputs from the first Esplora base that answers, and post
// their transaction to that same base.
#pragma once

#include <string>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "base/result.h"
#include "bitcoin/transaction.h"
#include "btc/btc_error.h"
#include "btc/esplora_client.h"
#include "swap/btc_htlc.h"

namespace vorl::swap {

// The page's arguments of both spends. The seed and the secret are wiped once the command and
// its worker are done with them.
struct SwapSpendRequest {
  std::string master_seed_hex;
  std::string htlc_address;
  std::string secret_hex;
  std::string buyer_pubkey_hex;
  std::string seller_pubkey_hex;
};

// When neither Esplora base answers with JSON: BtcError::ContractUnreachable.

// The contract rebuilt from the request's keys and secret with the lock time 144, its address
// compared with `htlc_address` byte for byte. Fails with "Clé Alice invalide", "Clé Bob
// invalide", "Secret invalide" or "Erreur critique: Script reconstruit invalide.".
[[nodiscard]] Result<swap::HtlcContract> rebuild_swap_contract(const SwapSpendRequest& request);

// The contract's unspent outputs as the first base to answer with JSON lists them (primary,
// then fallback; a transport failure or a body that is not JSON moves on, the status is not
// looked at), and the client of that base, kept for the rest of the command.
struct ContractListing {
  btc::EsploraClient client;
  nlohmann::json utxos;  // any JSON value: the caller checks it is a list
};
// Fails with BtcError::ProxyBindFailed, BtcError::HttpFailed or BtcError::ContractUnreachable.
[[nodiscard]] Result<ContractListing> list_contract_outputs(const std::string& address);

// The distinct outputs of a listing's `utxos` array, in its order (a repeated outpoint is kept
// once). Fails with `when_none` when `utxos` is not an array or is empty (the command's own
// words for a contract holding nothing), with read_utxo's text for an element it cannot read.
[[nodiscard]] Result<std::vector<btc::EsploraUtxo>> distinct_contract_outputs(const ContractListing& listing,
                                                                              btc::BtcError when_none);

// POSTs `tx` to the listing's base (broadcast_checked). The txid in display order when the
// server took it, or when its answer was lost and a server knows the transaction; fails with
// "Rejeté par Bitcoin : " + the server's text (its first 500 bytes, in the charset its content
// type names) on a refusal, "Erreur réseau (Broadcast via Tor)" when the answer was lost and
// the servers do not know the transaction, lost_broadcast_text(Unreachable) when they could
// not be asked.
[[nodiscard]] Result<std::string> post_contract_spend(btc::EsploraClient& client, const bitcoin::Transaction& tx);

// Gets the shared Tor client (its error unchanged), then runs `work` on the blocking pool with
// no time limit of its own (each request has its own); the seed and secret are wiped after.
using SwapSpendWork = Result<Json> (*)(const SwapSpendRequest&);
[[nodiscard]] asio::awaitable<Result<std::string>> run_swap_spend(SwapSpendRequest request, SwapSpendWork work);

}  // namespace vorl::swap
