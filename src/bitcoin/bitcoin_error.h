// The errors of the Bitcoin primitives (keys, addresses, BIP-32, BIP-39, transactions), and the
// French text of each.
#pragma once

#include "base/error.h"

namespace vorl::bitcoin {

enum class BitcoinError {
  UncompressedKey = 1,
  BadAddress,
  BadSeed,               // a BIP-32 master seed
  BadDerivation,
  BadPublicKey,
  BadPath,
  BadExtendedKey,
  BadEntropy,
  BadPhrase,
  Pbkdf2Failed,
  BadSecretKey,
  BadInputIndex,
  BadTransaction,
  BadTxid,
};

[[nodiscard]] ErrorTable<BitcoinError> error_table(BitcoinError);
inline std::error_code make_error_code(BitcoinError e) { return error_code_of(e); }

}  // namespace vorl::bitcoin

VORL_ERROR_ENUM(vorl::bitcoin::BitcoinError);
