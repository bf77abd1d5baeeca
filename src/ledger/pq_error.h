// The errors of VORL transfers (sealing, signing, gathering coins, sending), and the French
// text of each.
#pragma once

#include "base/error.h"

namespace vorl::ledger {

enum class PqError {
  BadAddress = 1,          // the recipient key is not hex
  CorruptKyberKey,         // the recipient key is not a Kyber768 public key; the sender's secret key, for send
  CipherFailed,            // AES-256-GCM failed while sealing
  BadOwnPublicKey,         // the wallet's own Kyber768 public key, for the change output
  BadDilithiumKey,         // the wallet's Dilithium3 secret key
  CoinWithoutCommitment,   // a coin whose t_vector is empty
  DecoysUnavailable,       // {}: the exchange's text
  DecoysUnreadable,        // the node's decoy list is not a list of keys
  InsufficientFunds,       // {}: needed, {}: free, both in VORL (shortest_decimal)
};

[[nodiscard]] ErrorTable<PqError> error_table(PqError);
inline std::error_code make_error_code(PqError e) { return error_code_of(e); }

}  // namespace vorl::ledger

VORL_ERROR_ENUM(vorl::ledger::PqError);
