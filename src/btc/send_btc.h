// The two payment commands: `send_btc_direct` (an ordinary payment, probed first) and
// `send_btc_to_htlc` (the buyer's funding of a swap contract address).
#pragma once

#include <string>

#include <asio/awaitable.hpp>

#include "base/result.h"

namespace vorl::btc {

// Gets the shared Tor client; probes `recipient_address` with check_btc_contract_exists (its
// error unchanged; false gives "❌ Impossible d'atteindre l'adresse HTLC sur le réseau Bitcoin.
// Vérifiez la connexion ou réessayez."); then on the blocking pool, at most the wallet time
// limit: opens the wallet ("❌ Services cachés BTC injoignables."), reads the address of any
// network ("Adresse invalide"), refuses with "Fonds insuffisants !" when confirmed + untrusted
// pending < amount + 1000 sat, builds ("Erreur Builder: " + text), signs ("Échec signature")
// and broadcasts through the base that synchronised ("Erreur Broadcast: " + text). Answers
// "✅ BTC envoyés via Tor !\nTXID: " + the id. "Timeout Tor" when the limit passes before the
// broadcast began; the payment is then never broadcast.
[[nodiscard]] asio::awaitable<Result<std::string>> send_btc_direct(std::string master_seed_hex,
                                                                   std::string recipient_address, double amount_btc);

// The same without the probe and the balance check, with "Adresse HTLC invalide",
// "Erreur TX Builder: " + text, and "✅ Contrat BTC déployé via Tor !\nTXID: " + the id.
[[nodiscard]] asio::awaitable<Result<std::string>> send_btc_to_htlc(std::string master_seed_hex,
                                                                    std::string htlc_address, double amount_btc);

}  // namespace vorl::btc
