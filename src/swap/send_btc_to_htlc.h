// `send_btc_to_htlc`: the buyer's funding of a swap's Bitcoin contract, an ordinary payment
// from the wallet to the contract's address.
#pragma once

#include <string>

#include <asio/awaitable.hpp>

#include "base/result.h"

namespace vorl::swap {

// Gets the shared Tor client (its error unchanged); pays `htlc_address` through
// btc::send_payment without probing the address and without checking the balance first, with
// "Adresse HTLC invalide", "Erreur TX Builder: " + text, "❌ La bibliothèque du portefeuille
// n'a pas pu signer la transaction.", and answers "✅ Contrat BTC déployé via Tor !\nTXID: " +
// the id.
[[nodiscard]] asio::awaitable<Result<std::string>> send_btc_to_htlc(std::string master_seed_hex,
                                                                    std::string htlc_address, double amount_btc);

}  // namespace vorl::swap
