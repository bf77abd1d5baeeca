// Recognising the wallet's own coins on the ledger: the node's plain reward outputs addressed
// to the wallet's public key, and sealed outputs that the wallet's Kyber768 key opens.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "crypto/mlkem/mlkem768.h"
#include "ledger/records.h"

namespace vorl::ledger {

// Reads an amount in flames: an optional single leading "+", then one or more ASCII digits and
// nothing else, without overflow. nullopt otherwise.
[[nodiscard]] std::optional<std::uint64_t> parse_flames(std::string_view text);

enum class OwnedKind { Reward, Sealed };

struct OwnedMatch {
  std::uint64_t amount = 0;
  OwnedKind kind = OwnedKind::Sealed;
};

// Recognises `out` as the caller's. Rules, in order:
//  1. `stealth_address` equal to "COINBASE_" or "JACKPOT_" + own_public_hex exactly: the amount
//     is `aes_vault` read by parse_flames (kind Reward);
//  2. else `stealth_address` beginning with "pq_vorl_": `kyber_capsule` must be the hex of
//     exactly 1088 bytes, `aes_vault` hex of at least 13 bytes (12-byte nonce, then AES-256-GCM
//     ciphertext and tag under the decapsulated secret); the tag must verify and the plaintext
//     be UTF-8 of exactly two "|"-separated pieces whose first reads by parse_flames (kind Sealed);
//  3. anything else is not the caller's.
// An amount of 0 is refused unless `accept_zero`. Never fails: every defect gives nullopt.
// Thread-safe (the key is only read).
[[nodiscard]] std::optional<OwnedMatch> recognise_output(const TransactionOutput& out,
                                                         const mlkem768::ExpandedSecretKey& key,
                                                         std::string_view own_public_hex, bool accept_zero);

// recognise_output for several outputs at once, from their texts (only the three strings are
// read): results[i] is the result for outputs[i] (`results` as long as `outputs`, checked in every
// build: a shorter one would be written past its end). Sealed outputs
// are decapsulated four at a time, which is faster than one by one.
void recognise_outputs(std::span<const OutputText> outputs, const mlkem768::ExpandedSecretKey& key,
                       std::string_view own_public_hex, bool accept_zero, std::span<std::optional<OwnedMatch>> results);

// The amount in flames when `out` is the caller's (recognise_output without zero amounts).
[[nodiscard]] std::optional<std::uint64_t> open_owned_output(const TransactionOutput& out,
                                                             const mlkem768::ExpandedSecretKey& key,
                                                             std::string_view own_public_hex);

// Same, with the 2400-byte secret key itself (expanded for this one call; nullopt when the key
// does not expand). Prefer the expanded form when opening many outputs.
[[nodiscard]] std::optional<std::uint64_t> open_owned_output(const TransactionOutput& out,
                                                             std::span<const std::uint8_t> secret_key,
                                                             std::string_view own_public_hex);

}  // namespace vorl::ledger
