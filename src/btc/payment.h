// Building and signing a payment from the synchronised wallet: coin selection at 2 sat/vB on
// the final virtual size, change to the first unused change address, P2WPKH signatures over
// BIP-143 (SIGHASH_ALL).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/result.h"
#include "bitcoin/transaction.h"
#include "btc/keychains.h"
#include "btc/wallet_balance.h"
#include "btc/wallet_sync.h"

namespace vorl::btc {

struct Payment {
  bitcoin::Transaction tx;                   // signed, ready to broadcast
  std::uint64_t fee = 0;                     // inputs - outputs
  std::optional<std::uint32_t> change_index; // on the change chain, when there is change
};

// Pays `amount` satoshis to `recipient_script` from the mature unspent outputs of `wallet`.
// Inputs and outputs in BIP-69 order; version 2; lock time the tip height (so the transaction
// cannot be mined in a block below the tip: no gain in re-mining past blocks); sequence
// 0xFFFFFFFD. With change the fee is exactly 2 x vsize of the signed transaction; without, the
// change that would have been dust is part of the fee.
// Fails with "Montant sous le seuil de poussière : N sat" when the amount is below the
// recipient's dust threshold, with coin selection's "Fonds insuffisants : ..." text, or with
// "Échec signature" when a key does not match the output it should sign for.
[[nodiscard]] Result<Payment> build_payment(const Keychains& keys, const SyncedWallet& wallet,
                                            const std::vector<OwnedOutput>& unspent,
                                            const std::vector<std::uint8_t>& recipient_script, std::uint64_t amount);

}  // namespace vorl::btc
