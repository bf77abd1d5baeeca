// The BIP-143 signature hash of segregated-witness version 0 inputs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "bitcoin/transaction.h"

namespace vorl::bitcoin {

inline constexpr std::uint32_t SIGHASH_ALL = 1;
inline constexpr std::uint32_t SIGHASH_NONE = 2;
inline constexpr std::uint32_t SIGHASH_SINGLE = 3;
inline constexpr std::uint32_t SIGHASH_ANYONECANPAY = 0x80;

// The BIP-143 preimage for input `index` of `tx` spending an output of `amount` satoshis.
// `script_code` is the script code without its length prefix (the witness script for P2WSH, the
// P2PKH-form script for P2WPKH). Fails with BitcoinError::BadInputIndex when there is no such input.
[[nodiscard]] Result<std::vector<std::uint8_t>> bip143_preimage(const Transaction& tx, std::size_t index,
                                                                std::span<const std::uint8_t> script_code,
                                                                std::uint64_t amount, std::uint32_t hash_type);

// Double SHA-256 of that preimage: the 32 bytes ECDSA signs.
[[nodiscard]] Result<crypto::Hash256> bip143_sighash(const Transaction& tx, std::size_t index,
                                                     std::span<const std::uint8_t> script_code, std::uint64_t amount,
                                                     std::uint32_t hash_type);

}  // namespace vorl::bitcoin
