// A sender with coins on a ledger served by the fake node, for transfer and ticket tests.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "crypto/dilithium/dilithium3.h"
#include "crypto/hex.h"
#include "crypto/mlkem/mlkem768.h"
#include "fakes/node_over_tor.h"
#include "ledger/canonical_text.h"
#include "ledger/commitment.h"
#include "ledger/owned_output.h"
#include "ledger/record_json.h"
#include "ledger/stealth.h"
#include "support/temp_home.h"

namespace vorl::test {

struct Wallet {
  mlkem768::KeyPair kyber = mlkem768::keygen();
  dilithium3::KeyPair dilithium = dilithium3::keygen();
  std::string kyber_public = crypto::hex_encode(kyber.public_key);
  std::string kyber_secret = crypto::hex_encode(std::span(kyber.secret_key.data(), kyber.secret_key.size()));
  std::string dilithium_public = crypto::hex_encode(dilithium.public_key);
  std::string dilithium_secret =
      crypto::hex_encode(std::span(dilithium.secret_key.data(), dilithium.secret_key.size()));

  [[nodiscard]] std::optional<std::uint64_t> open(const ledger::TransactionOutput& o) const {
    return ledger::open_owned_output(o, std::span(kyber.secret_key.data(), kyber.secret_key.size()), kyber_public);
  }
};

class LedgerWithCoins {
 public:
  // Adds a coin of `flames` sealed to `w`, in its own transaction at `height`.
  ledger::TransactionOutput add_coin(const Wallet& w, std::uint64_t flames, std::uint64_t height = 5) {
    auto out = *ledger::make_stealth_output(w.kyber_public, flames, ledger::commit(flames, ledger::random_blinding()));
    ledger::Transaction tx;
    tx.tx_type = ledger::tx_type::Standard{};
    tx.outputs = {out};
    tx.fee = 1000;
    tx.dilithium_signature = "00";
    Json e = Json::object();
    e["height"] = height;
    e["timestamp"] = 1700000000;
    e["transaction"] = to_json(tx);
    list_.push_back(e);
    return out;
  }
  // Adds `tx` as the node publishes a transaction it took, at `height`.
  void add_transaction(const ledger::Transaction& tx, std::uint64_t height = 6) {
    Json e = Json::object();
    e["height"] = height;
    e["timestamp"] = 1700000100;
    e["transaction"] = to_json(tx);
    list_.push_back(e);
  }
  void serve(fake::FakeNode& node) const { node.set("GET", "/all_transactions", fake::HttpReply::ok(list_.dump())); }

 private:
  Json list_ = Json::array();
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The transactions the node received on POST "/send_tx", read back.
inline std::vector<ledger::Transaction> submitted(const fake::FakeNode& node) {
  std::vector<ledger::Transaction> txs;
  for (const auto& r : node.requests_for("/send_tx")) {
    auto tx = ledger::read_transaction(std::string_view(r.body));
    EXPECT_TRUE(tx.has_value()) << r.body.substr(0, 200);
    if (tx) txs.push_back(std::move(*tx));
  }
  return txs;
}

}  // namespace vorl::test
