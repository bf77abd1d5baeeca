// The Esplora REST client of the Bitcoin wallet: the requests it makes of one base
// ("https://HOST/testnet/api", or http:// for loopback stand-ins), and strict readers for the
// answers it relies on. Every request goes through the HTTP client's proxy.
//
// Not synchronised (it owns an HttpClient); one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "bitcoin/transaction.h"
#include "net/http_client.h"

namespace vorl::btc {

// What the wallet reads of one transaction of an address's history.
struct EsploraTxIn {
  bitcoin::OutPoint prevout;  // unset for a coinbase input
  bool coinbase = false;
  std::vector<std::vector<std::uint8_t>> witness;  // empty when the answer gives none
};
struct EsploraTxOut {
  std::vector<std::uint8_t> script_pubkey;
  std::uint64_t value = 0;
};
struct EsploraTx {
  crypto::Hash256 txid{};  // internal byte order
  std::vector<EsploraTxIn> inputs;
  std::vector<EsploraTxOut> outputs;
  bool confirmed = false;
  std::uint32_t block_height = 0;  // when confirmed
  [[nodiscard]] bool is_coinbase() const { return !inputs.empty() && inputs[0].coinbase; }
};

// One element of an address's unspent-output list (GET /address/A/utxo).
struct EsploraUtxo {
  bitcoin::OutPoint outpoint;
  std::uint64_t value = 0;                  // satoshis
  std::optional<std::uint32_t> block_height;  // set when its "status" says it is confirmed
};

// Confirmed transactions per page of an address's chain history.
inline constexpr std::size_t kEsploraChainPage = 25;

class EsploraClient {
 public:
  // A client of `base` (its trailing "/" dropped). Fails with the HTTP client's text.
  [[nodiscard]] static Result<EsploraClient> create(std::string base, net::HttpOptions options = {});

  [[nodiscard]] const std::string& base() const { return base_; }
  [[nodiscard]] net::HttpClient& http() { return http_; }

  // GET /address/A/txs: the address's mempool transactions and its first page of confirmed ones.
  [[nodiscard]] net::HttpRequest address_txs(std::string_view address) const;
  // GET /address/A/txs/chain/LAST: the next page of confirmed transactions after `last_seen`.
  [[nodiscard]] net::HttpRequest address_txs_after(std::string_view address, const crypto::Hash256& last_seen) const;
  // GET /blocks/tip/height.
  [[nodiscard]] net::HttpRequest tip_height() const;
  // GET /address/A/utxo.
  [[nodiscard]] net::HttpRequest address_utxo(std::string_view address) const;
  // GET /address/SEGMENT, where `text` (any caller's text) is percent-encoded as one segment.
  [[nodiscard]] net::HttpRequest address_probe(std::string_view text) const;

  // POST /tx with the transaction as lower-case hexadecimal. Fails with the transport's text,
  // or "réponse HTTP N : BODY" when the server refuses it.
  [[nodiscard]] Status broadcast(const bitcoin::Transaction& tx);

 private:
  EsploraClient(std::string base, net::HttpClient http) : base_(std::move(base)), http_(std::move(http)) {}
  std::string base_;
  net::HttpClient http_;
};

// Reads a transaction list (an answer of address_txs / address_txs_after). Fails with
// "Réponse Esplora invalide" for a status other than 200 or anything but a well-formed list.
[[nodiscard]] Result<std::vector<EsploraTx>> parse_tx_list(const net::HttpResponse& response);

// Reads one element of an unspent-output list: "txid" (display form), "vout" (32-bit) and
// "value" required; "status" read when present (an element without a readable confirmed
// height counts as unconfirmed). Fails with "Réponse Esplora invalide", or the txid reader's
// text for a malformed id.
[[nodiscard]] Result<EsploraUtxo> read_utxo(const nlohmann::json& element);

// Reads the tip height (a bare decimal number). Fails with "Réponse Esplora invalide".
[[nodiscard]] Result<std::uint32_t> parse_tip_height(const net::HttpResponse& response);

}  // namespace vorl::btc
