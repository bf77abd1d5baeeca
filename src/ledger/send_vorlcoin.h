// The coin transfer command: pays VORL to an address, or locks it in a hash-time-locked
// contract for a swap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "base/result.h"

namespace vorl::ledger {

struct SendRequest {
  std::string recipient_kyber_hex;
  double amount = 0;  // VORL
  std::string sender_dilithium_secret_hex;
  std::string sender_dilithium_public_hex;
  std::string sender_kyber_secret_hex;
  std::string sender_kyber_public_hex;
  std::optional<std::string> htlc_hash_hex;
  std::optional<std::uint64_t> htlc_timeout;
};

// Gathers unspent coins in ledger order until amount + 1000 flames is reached, seals the
// recipient's output (and the change to the sender), balances component 0 of the commitments,
// signs with Dilithium3, ring-signs each coin over "/get_decoys/10", POSTs "/send_tx", and after a
// 200 answer appends the spent capsules to ".vorlcoin_spends". A `HTLCLock` transaction when both
// the hash and the timeout are given, else `Standard`.
// Returns "☢️ TX ZKP ENVOYÉE !\nInputs : N\nOutputs : M", or for a lock
// "🔒 CONTRAT HTLC DÉPLOYÉ ! Les fonds sont verrouillés sur le réseau Vorlcoin.".
// Errors: the node exchange's, LedgerError::UnreadableList, TransferError::CorruptKyberKey (the
// sender's secret key or the recipient's key), TransferError::InsufficientFunds, TransferError::BadAddress,
// TransferError::CipherFailed, the key errors of ledger/spend.h, the JSON writer's. Nothing is recorded unless the node accepted. Two spending commands never select the
// same coins (coin_selection_mutex). Secrets are wiped.
[[nodiscard]] asio::awaitable<Result<std::string>> send_vorlcoin(SendRequest request);

}  // namespace vorl::ledger
