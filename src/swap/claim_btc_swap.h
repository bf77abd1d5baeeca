// `claim_btc_swap`: the seller takes the coins of a swap contract by revealing the secret.
#pragma once

#include <string>

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "swap/swap_contract_spend.h"

namespace vorl::swap {

using ClaimRequest = SwapSpendRequest;

// Gets the shared Tor client (its error unchanged); derives the wallet key ("Erreur Seed", or
// the derivation's text); rebuilds the contract with the lock time 144 ("Clé Alice invalide",
// "Clé Bob invalide", "Secret invalide") and compares its address with `htlc_address` byte for
// byte ("Erreur critique: Script reconstruit invalide."); lists the contract's unspent outputs
// on the primary base, else the fallback (the first base whose answer is JSON is kept for the
// broadcast; "❌ Services Bitcoin injoignables. Le pare-feu Tor a peut-être été bloqué.
// Réessayez dans 10 secondes !" when none); claims every one listed (an outpoint listed twice
// counts once) in one transaction at exactly 2 sat/vB of its size (swap::build_htlc_claim_all;
// "❌ Aucun Bitcoin trouvé dans le contrat !", "Montant trop faible pour payer les frais !",
// "Réponse Esplora invalide" for a malformed element, the txid reader's text for a bad id) and
// POSTs it (post_contract_spend): "🎉 VRAI SWAP RÉUSSI VIA TOR ! Tx diffusée : TXID\nVous avez
// reçu N sats !" (N the claim's output) on success. The requests run on the blocking pool.
[[nodiscard]] asio::awaitable<Result<std::string>> claim_btc_swap(ClaimRequest request);

}  // namespace vorl::swap
