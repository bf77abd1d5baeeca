// Bitcoin testnet addresses of the two segregated-witness version 0 output kinds the wallet uses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bitcoin/keys.h"

namespace vorl::bitcoin {

inline constexpr std::string_view kTestnetHrp = "tb";

// "tb1q..." pay-to-witness-public-key-hash address of `key` (program = HASH160 of the compressed
// key; 42 characters). Fails with BitcoinError::UncompressedKey for an uncompressed key, which has no
// such address.
[[nodiscard]] Result<std::string> p2wpkh_address(const PublicKey& key);

// "tb1q..." pay-to-witness-script-hash address of `script` (program = SHA-256 of the script;
// 62 characters).
[[nodiscard]] std::string p2wsh_address(std::span<const std::uint8_t> script);

// The output script (scriptPubKey) paying to a testnet segwit address: OP_n followed by a push
// of the program. Fails with BitcoinError::BadAddress for any text that is not such an address.
[[nodiscard]] Result<std::vector<std::uint8_t>> script_pubkey_of(std::string_view address);

// The output script of an address of any network, without a network test: segwit addresses of
// the prefixes "bc", "tb" and "bcrt" (any witness version), and Base58Check P2PKH or P2SH
// addresses of mainnet (versions 0x00, 0x05) and testnet (0x6f, 0xc4). Fails with
// BitcoinError::BadAddress otherwise.
[[nodiscard]] Result<std::vector<std::uint8_t>> script_pubkey_of_any_network(std::string_view address);

}  // namespace vorl::bitcoin
