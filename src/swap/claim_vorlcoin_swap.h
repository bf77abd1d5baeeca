// The command claim_vorlcoin_swap: the buyer of VORL takes the locked coins by revealing the
// swap secret.
#pragma once

#include <string>

#include <asio/awaitable.hpp>

#include "base/result.h"

namespace vorl::swap {

// Whether BLAKE3 of the secret's bytes, as 64 lower-case hex digits, equals `hash` byte for
// byte. The secret is decoded leniently: text of odd length or with any pair that is not two
// hex digits (either case) counts as the empty byte string. So an upper-case secret passes, an
// upper-case hash never does.
[[nodiscard]] bool secret_opens_hash(std::string_view secret_hex, std::string_view hash);

// Checks the secret (secret_opens_hash), then spends the first lock with this hash
// (vorl_htlc_spend.h) as an `HTLCClaim` carrying `secret` unchanged, with the key image of
// "CLAIM_" + secret + "_" + the lock's capsule, paying amount − 1000 flames to `vorl_address`.
// Bitcoin is not consulted: nothing in the arguments names the trade's Bitcoin contract.
// Returns "🎉 ATOMIC SWAP RÉUSSI ! Le secret a débloqué les fonds (Frais réseau payés : 1000 Flames).".
// Errors: "❌ Le secret révélé par le DEX est un faux !", then those of spend_vorl_lock with
// "⏳ Le vendeur n'a pas encore verrouillé ses VORL !" when no lock is found and
// "❌ Montant bloqué trop faible pour payer les frais réseau." for 1000 flames or less.
// Nothing is written locally. (The secret is public from here on: the claim carries it.)
[[nodiscard]] asio::awaitable<Result<std::string>> claim_vorlcoin_swap(std::string secret, std::string hash,
                                                                       std::string vorl_address, double amount);

}  // namespace vorl::swap
