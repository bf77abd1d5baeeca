// The command refund_vorlcoin_swap: the seller of VORL asks for the locked coins back.
#pragma once

#include <string>

#include <asio/awaitable.hpp>

#include "base/result.h"

namespace vorl::swap {

// Spends the seller's own lock with this hash (the first not yet spent that
// `own_kyber_secret_hex` opens; without a key, the first not yet spent: vorl_htlc_spend.h), so
// that a stranger's lock under the same public hash never holds the refund off, as an
// `HTLCRefund` carrying `hash`
// unchanged, with the key image of "REFUND_" + hash + "_" + the lock's capsule, paying
// amount − 1000 flames to `vorl_address`. No time is compared with the lock's timeout: the node
// decides whether, and when, a refund is valid.
// Returns "🔙 DEMANDE DE REMBOURSEMENT ENVOYÉE ! (Frais réseau payés : 1000 Flames).".
// Errors: those of spend_vorl_lock with "Impossible de trouver les fonds verrouillés !" when no
// lock is found and "Montant trop faible pour payer les frais." for 1000 flames or less.
// Nothing of the refund is written locally (with a key, the list's reading updates the scan
// file, vorl_htlc_spend.h). The key is wiped after use.
[[nodiscard]] asio::awaitable<Result<std::string>> refund_vorlcoin_swap(std::string hash, std::string vorl_address,
                                                                        double amount,
                                                                        std::string own_kyber_secret_hex = {});

}  // namespace vorl::swap
