// The unlocked key record the page holds and passes back with its calls.
#pragma once

#include <string>

#include "base/result.h"

namespace vorl {

// Eight text members, written in this order. Secrets are wiped when the record is destroyed.
struct WalletKeys {
  std::string mnemonic;
  std::string btc_address;
  std::string btc_pubkey_hex;
  std::string vorl_address;
  std::string master_seed_hex;
  std::string kyber_secret_hex;
  std::string dilithium_public_hex;
  std::string dilithium_secret_hex;

  WalletKeys() = default;
  WalletKeys(const WalletKeys&) = default;
  WalletKeys(WalletKeys&&) = default;
  WalletKeys& operator=(const WalletKeys&) = default;
  WalletKeys& operator=(WalletKeys&&) = default;
  ~WalletKeys();
};

// The record as a JSON object with its members in declaration order.
[[nodiscard]] Json to_json(const WalletKeys& keys);

// Reads a record from a JSON value: an object with all eight members as strings; other members
// are ignored. On failure the text explains it the way the JSON reader words it
// (e.g. "missing field `mnemonic`").
[[nodiscard]] Result<WalletKeys> wallet_keys_from_json(const nlohmann::json& value);

// Parses JSON text (json_reader::parse), then reads the record as above. The text holds
// secrets, so a syntax error gives only its line and column.
[[nodiscard]] Result<WalletKeys> wallet_keys_from_text(const std::string& text);

}  // namespace vorl
