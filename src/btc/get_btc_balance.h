// `get_btc_balance`: the Bitcoin testnet balance of the seed's BIP-84 wallet, synchronised over
// Tor from nothing.
#pragma once

#include <string>

#include <asio/awaitable.hpp>

#include "base/result.h"

namespace vorl::btc {

// Gets the shared Tor client (its error unchanged), then on the blocking pool, at most the
// wallet time limit: opens the wallet and answers (confirmed + untrusted pending) / 10^8 BTC.
// Fails with "Erreur Seed", the derivation's text, "❌ Services cachés Bitcoin injoignables.",
// "Timeout API Bitcoin via Tor" or "Thread crash: " + description.
[[nodiscard]] asio::awaitable<Result<double>> get_btc_balance(std::string master_seed_hex);

}  // namespace vorl::btc
