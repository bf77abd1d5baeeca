// Input checks of the Esplora stand-in: a segregated-witness version 0 input (P2WPKH or P2WSH)
// is valid when its witness satisfies the output it spends, every signature checked against
// its BIP-143 hash. The P2WSH witness script runs in a small interpreter of the opcodes the
// wallet's scripts use (pushes, OP_IF/OP_NOTIF/OP_ELSE/OP_ENDIF, OP_DROP, OP_DUP, OP_EQUAL,
// OP_EQUALVERIFY, OP_VERIFY, OP_SHA256, OP_HASH160, OP_CHECKSIG, OP_CHECKSEQUENCEVERIFY with
// its full BIP-112 check against the input's sequence, and OP_CHECKLOCKTIMEVERIFY as its number
// check only); any other opcode fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "bitcoin/transaction.h"

namespace vorl::fake {

// The fields of an input's sequence number that relative locks read (BIP-68).
inline constexpr std::uint32_t kSequenceLockDisable = 1u << 31;  // no relative lock at all
inline constexpr std::uint32_t kSequenceLockTypeTime = 1u << 22;  // units of 512 s, not blocks
inline constexpr std::uint32_t kSequenceLockMask = 0xffffu;

// Checks input `index` of `tx`, which spends an output of `amount` satoshis locked by
// `script_pubkey`. Fails with a short reason in the words of Bitcoin Core's script errors.
[[nodiscard]] Status check_witness_input(const bitcoin::Transaction& tx, std::size_t index,
                                         std::span<const std::uint8_t> script_pubkey, std::uint64_t amount);

}  // namespace vorl::fake
