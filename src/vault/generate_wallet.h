// Creation of the user's whole key set, new or restored from a recovery phrase.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "vault/wallet_keys.h"

namespace vorl {

// `generate_pro_wallet`: with no phrase, a new 24-word French phrase from 32 fresh random bytes;
// with a phrase, that phrase (see bitcoin::parse_mnemonic). From the phrase: the BIP-39 seed,
// the Bitcoin key at m/84'/1'/0'/0/0 (testnet), its compressed public key and tb1q address; plus
// fresh Kyber768 and Dilithium3 key pairs that do not depend on the phrase. `mnemonic` is the
// phrase in NFKD form with single spaces. Fails with "Phrase invalide" when the phrase is not a
// valid French phrase; nothing is kept either way (intermediate secrets are wiped).
[[nodiscard]] Result<WalletKeys> generate_pro_wallet(const std::optional<std::string>& phrase_option);

}  // namespace vorl
