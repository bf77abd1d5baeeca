/*
 * Converts the key record to and from JSON and wipes its secrets when it is destroyed. Reading
 * text goes through the parser and then the member checks, and the first problem found ends it
 * with an error instead of a partial record.
 */
#include "vault/wallet_keys.h"

#include "base/json_reader.h"
#include "crypto/wipe.h"
#include "vault/vault_error.h"

namespace vorl::vault {

// Each copy wipes its own strings. The addresses and public keys are left out, as they are not
// secret.
WalletKeys::~WalletKeys() {
  crypto::secure_wipe(mnemonic);
  crypto::secure_wipe(master_seed_hex);
  crypto::secure_wipe(kyber_secret_hex);
  crypto::secure_wipe(dilithium_secret_hex);
}

Json to_json(const WalletKeys& k) {
  Json j = Json::object();
  j["mnemonic"] = k.mnemonic;
  j["btc_address"] = k.btc_address;
  j["btc_pubkey_hex"] = k.btc_pubkey_hex;
  j["vorl_address"] = k.vorl_address;
  j["master_seed_hex"] = k.master_seed_hex;
  j["kyber_secret_hex"] = k.kyber_secret_hex;
  j["dilithium_public_hex"] = k.dilithium_public_hex;
  j["dilithium_secret_hex"] = k.dilithium_secret_hex;
  if (k.start_height != 0) j["start_height"] = k.start_height;
  return j;
}

Result<WalletKeys> wallet_keys_from_json(const nlohmann::json& value) {
  if (!value.is_object()) return fail(json_reader::invalid_type(value, "struct WalletKeys"));
  WalletKeys k;
  struct Member {
    const char* name;
    std::string WalletKeys::* field;
  };
  static constexpr Member members[] = {
      {"mnemonic", &WalletKeys::mnemonic},
      {"btc_address", &WalletKeys::btc_address},
      {"btc_pubkey_hex", &WalletKeys::btc_pubkey_hex},
      {"vorl_address", &WalletKeys::vorl_address},
      {"master_seed_hex", &WalletKeys::master_seed_hex},
      {"kyber_secret_hex", &WalletKeys::kyber_secret_hex},
      {"dilithium_public_hex", &WalletKeys::dilithium_public_hex},
      {"dilithium_secret_hex", &WalletKeys::dilithium_secret_hex},
  };
  // The reader reports the first offending member in the order the object is written, and a
  // missing member only once every present member was read.
  for (auto it = value.begin(); it != value.end(); ++it) {
    for (const auto& m : members) {
      if (it.key() == m.name && !it.value().is_string()) return fail(json_reader::invalid_type(it.value(), "a string"));
    }
  }
  // The first pass has shown that every member present is a string, so get cannot throw here. A
  // record with a numeric "btc_address" and no "mnemonic" has already failed on the type.
  for (const auto& m : members) {
    auto it = value.find(m.name);
    if (it == value.end()) return fail(VaultError::MissingField, m.name);
    k.*(m.field) = it->get<std::string>();
  }
  // The unsigned test comes first because a value such as 9223372036854775808 does not fit in
  // int64_t. Both -1 and 1.0 leave the height at 0.
  if (auto it = value.find("start_height");
      it != value.end() && it->is_number_integer() && (it->is_number_unsigned() || it->get<std::int64_t>() >= 0))
    k.start_height = it->get<std::uint64_t>();
  return k;
}

Result<WalletKeys> wallet_keys_from_text(const std::string& text) {
  // The text holds the phrase and the secret keys: a syntax error names only where it is.
  auto value = json_reader::parse(text, json_reader::Errors::PositionOnly);
  if (!value) return fail(std::move(value.error()));
  return wallet_keys_from_json(*value);
}

}  // namespace vorl::vault
