// Test helpers: outputs sealed to a Kyber768 key with any plaintext, and ledger bodies.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "crypto/aes_gcm.h"
#include "crypto/hex.h"
#include "crypto/mlkem/mlkem768.h"
#include "crypto/random.h"
#include "ledger/record_json.h"
#include "ledger/records.h"

namespace vorl::test {

// An output sealed to `public_key` whose vault holds `plaintext` verbatim. Not inlined: GCC 12
// mistakes the vault's two-part assembly for an out-of-bounds copy once it is inlined.
[[gnu::noinline]] inline ledger::TransactionOutput sealed_output(const std::vector<std::uint8_t>& public_key,
                                                                 const std::string& plaintext) {
  auto enc = mlkem768::encaps(public_key);
  std::array<std::uint8_t, 12> nonce;
  crypto::random_bytes(nonce);
  auto sealed = crypto::aes256gcm_seal(
      enc->shared_secret, nonce, std::span(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()));
  std::vector<std::uint8_t> vault(nonce.begin(), nonce.end());
  vault.insert(vault.end(), sealed->begin(), sealed->end());
  ledger::TransactionOutput o;
  std::array<std::uint8_t, 8> tag;
  crypto::random_bytes(tag);
  o.stealth_address = "pq_vorl_" + crypto::hex_encode(tag);
  o.kyber_capsule = crypto::hex_encode(enc->ciphertext);
  o.aes_vault = crypto::hex_encode(vault);
  o.lattice_commitment.t_vector = {1, 2, 3, 4};
  return o;
}

inline std::string amount_plaintext(std::uint64_t flames) {
  return std::to_string(flames) + "|" + std::string(64, 'a');
}

inline ledger::TransactionOutput plain_output(const std::string& address, const std::string& vault) {
  ledger::TransactionOutput o;
  o.stealth_address = address;
  o.kyber_capsule = crypto::hex_encode(crypto::random_vector(16));
  o.aes_vault = vault;
  o.lattice_commitment.t_vector = {5, 6, 7, 8};
  return o;
}

inline ledger::Transaction tx_of(std::vector<ledger::TransactionOutput> outputs,
                                 ledger::TransactionType type = ledger::tx_type::Standard{}) {
  ledger::Transaction tx;
  tx.tx_type = std::move(type);
  tx.outputs = std::move(outputs);
  tx.fee = 1000;
  tx.dilithium_signature = "00";
  return tx;
}

// One ledger entry as the node writes it; a negative timestamp leaves the member out.
inline Json entry_json(std::uint64_t height, std::int64_t timestamp, const ledger::Transaction& tx) {
  Json e = Json::object();
  e["height"] = height;
  if (timestamp >= 0) e["timestamp"] = timestamp;
  e["transaction"] = to_json(tx);
  return e;
}

}  // namespace vorl::test
