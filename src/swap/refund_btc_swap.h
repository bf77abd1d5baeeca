// `refund_btc_swap`: the buyer takes back the coins of a swap contract through its time-lock
// branch: every output that has waited the contract's 144 blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "swap/swap_contract_spend.h"

namespace vorl::swap {

using RefundRequest = SwapSpendRequest;

// Blocks before a node accepts a refund of an output confirmed at `block_height` (nullopt:
// unconfirmed) when the tip is `tip`: 144 − its confirmations (tip − height + 1), at least 0.
[[nodiscard]] std::uint32_t blocks_before_refund(std::optional<std::uint32_t> block_height, std::uint32_t tip);

// "1 bloc (environ 0 h 10 min)", "37 blocs (environ 6 h 10 min)": a wait of `blocks` blocks at
// 10 minutes a block.
[[nodiscard]] std::string blocks_wait_text(std::uint32_t blocks);

// The wait text for `blocks` more blocks, 10 minutes a block:
// "Remboursement possible dans 1 bloc (environ 0 h 10 min)." (singular for one block),
// "Remboursement possible dans 37 blocs (environ 6 h 10 min).".
// Precondition: blocks >= 1 (no wait is said as a refund, not as a wait); checked in the checked
// builds (VORL_ASSUME), elsewhere 0 gives "... dans 0 blocs (environ 0 h 00 min).".
[[nodiscard]] std::string refund_wait_text(std::uint32_t blocks);

// Gets the shared Tor client (its error unchanged); derives the wallet key ("Erreur Seed", or
// the derivation's text); rebuilds the contract with the lock time 144 ("Clé Alice invalide",
// "Clé Bob invalide", "Secret invalide") and compares its address with `htlc_address` byte for
// byte ("Erreur critique: Script reconstruit invalide."); refuses a seed whose key at
// m/84'/1'/0'/0/0 is not the buyer's ("Ce portefeuille n'est pas l'acheteur de ce swap.")
// before any request. Then lists the contract's unspent outputs on the primary base, else the
// fallback, and reads the tip height of the base that listed them ("❌ Services Bitcoin
// injoignables. Le pare-feu Tor a peut-être été bloqué. Réessayez dans 10 secondes !" when no
// base answers, or the kept one gives no tip); "Aucun BTC à rembourser sur ce contrat." when
// the list is empty or not a list; "Réponse Esplora invalide" (or the txid reader's text) for a
// malformed element. Confirmations = tip − the output's block height + 1 (0 while
// unconfirmed): while no output has 144, refund_wait_text(the smallest wait) and nothing is
// broadcast. Otherwise spends every listed output that has 144 (an outpoint listed twice counts
// once) in one transaction (swap::build_htlc_refund at 2 sat/vB, to the buyer's own P2WPKH
// address; "Montant trop faible pour payer les frais !" when the value does not cover the fee)
// and POSTs it to the kept base (post_contract_spend): "BTC remboursés. Tx diffusée :
// TXID\nVous avez récupéré N sats." on success, followed, when younger outputs stay, by
// "\nLe contrat garde M sats encore verrouillés : " + refund_wait_text(the smallest of their
// waits). The requests run on the blocking pool, as the claim's do.
[[nodiscard]] asio::awaitable<Result<std::string>> refund_btc_swap(RefundRequest request);

}  // namespace vorl::swap
