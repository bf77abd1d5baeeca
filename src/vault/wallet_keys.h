// The unlocked key record the page holds and passes back with its calls.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace vorl::vault {

// Eight text members, written in this order, and the height the wallet's scans start at.
// Secrets are wiped when the record is destroyed.
struct WalletKeys {
  std::string mnemonic;
  std::string btc_address;
  std::string btc_pubkey_hex;
  std::string vorl_address;
  std::string master_seed_hex;
  std::string kyber_secret_hex;
  std::string dilithium_public_hex;
  std::string dilithium_secret_hex;
  // The node's height when the wallet was made: nothing older can be its own. 0 for a restored
  // wallet (its phrase may have received coins at any height) and when the height was unknown.
  std::uint64_t start_height = 0;

  WalletKeys() = default;
  WalletKeys(const WalletKeys&) = default;
  WalletKeys(WalletKeys&&) = default;
  WalletKeys& operator=(const WalletKeys&) = default;
  WalletKeys& operator=(WalletKeys&&) = default;
  ~WalletKeys();
};

// The record as a JSON object with its members in declaration order; "start_height" only when
// it is not 0 (a record without it starts at 0).
[[nodiscard]] Json to_json(const WalletKeys& keys);

// Reads a record from a JSON value: an object with all eight text members as strings, and
// "start_height" when it is a non-negative integer (anything else, or none, reads as 0: starting
// too early costs time, never coins); other members are ignored. On failure the text explains it the way the JSON reader words it
// (e.g. "missing field `mnemonic`").
[[nodiscard]] Result<WalletKeys> wallet_keys_from_json(const nlohmann::json& value);

// Parses JSON text (json_reader::parse), then reads the record as above. The text holds
// secrets, so a syntax error gives only its line and column.
[[nodiscard]] Result<WalletKeys> wallet_keys_from_text(const std::string& text);

}  // namespace vorl::vault
