// Sealing an output to a recipient's Kyber768 public key: only the recipient's secret key finds
// it (ledger/owned_output.h) and learns its amount.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "ledger/records.h"
#include "ledger/transfer_error.h"

namespace vorl::ledger {

// The checks of a recipient key that need no encapsulation: TransferError::BadAddress when
// `recipient_hex` is not hex, TransferError::CorruptKyberKey when it is not 1184 bytes. Lets a command refuse a bad
// address before its other checks; make_stealth_output makes the same checks itself.
[[nodiscard]] Status check_recipient_key(std::string_view recipient_hex);

// Encapsulates to the recipient key (hex, 1184 bytes), draws a 32-byte blinding and a 12-byte
// nonce, and encrypts "<amount>|<hex of blinding>" with AES-256-GCM under the shared secret.
// Returns the output: stealth_address "pq_vorl_" + hex of blinding bytes 0..7, kyber_capsule =
// hex of the ciphertext, aes_vault = hex of nonce || ciphertext || tag, and `commitment`.
// Errors: TransferError::BadAddress (not hex), TransferError::CorruptKyberKey (not 1184 bytes, or a key that
// fails the modulus check), TransferError::CipherFailed (the cipher failed). Secrets are wiped.
[[nodiscard]] Result<TransactionOutput> make_stealth_output(std::string_view recipient_hex, std::uint64_t amount,
                                                            const LWECommitment& commitment);

}  // namespace vorl::ledger
