// Paying from the Bitcoin wallet: `send_btc_direct` (the command of an ordinary payment, its
// address probed first) and send_payment, the routine it pays through, for any caller that
// pays an address of its own in its own words.
#pragma once

#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/result.h"

namespace vorl::btc {

// What a caller of send_payment says, where its words are its own: the three failures that
// are about its payment, the start of its answer, and whether the balance is checked first.
struct PaymentWords {
  Error (*bad_address)();                           // the address reads as no network's
  Error (*builder_failed)(std::string_view reason);  // building failed: the builder's text
  Error (*sign_failure)();                          // the wallet's key did not sign an input
  const char* success_prefix;                       // followed by the transaction's id
  bool check_balance;  // refuse when confirmed + untrusted pending < amount + 1000 sat
};

// Takes the seed (wiped here) and, on the blocking pool, at most the wallet time limit: opens
// the wallet ("❌ Services cachés BTC injoignables."), reads the address of any network
// (words.bad_address), refuses with "Fonds insuffisants !" when words.check_balance and
// confirmed + untrusted pending < amount + 1000 sat, builds (words.builder_failed with the
// builder's text), signs (words.sign_failure) and broadcasts through the base that
// synchronised ("Erreur Broadcast: " + text; a lost answer is asked about, see
// lost_broadcast_text). Answers words.success_prefix + the id. "Timeout Tor" when the limit
// passes before the broadcast began; the payment is then never broadcast.
// The caller has the shared Tor client already.
[[nodiscard]] asio::awaitable<Result<std::string>> send_payment(std::string master_seed_hex, std::string address,
                                                                double amount_btc, const PaymentWords& words);

// Gets the shared Tor client; probes `recipient_address` with check_btc_contract_exists (its
// error unchanged; false gives "❌ Impossible d'atteindre l'adresse HTLC sur le réseau Bitcoin.
// Vérifiez la connexion ou réessayez."); then pays it (send_payment, the balance checked) with
// "Adresse invalide", "Erreur Builder: " + text, "Échec signature", and answers
// "✅ BTC envoyés via Tor !\nTXID: " + the id.
[[nodiscard]] asio::awaitable<Result<std::string>> send_btc_direct(std::string master_seed_hex,
                                                                   std::string recipient_address, double amount_btc);

}  // namespace vorl::btc
