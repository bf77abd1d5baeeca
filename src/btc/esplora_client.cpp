/*
 * Builds Esplora requests for one base and turns the answers into typed values. The address and
 * tip methods only describe a request, which the caller performs through http() and then gives to
 * the matching reader; broadcast() sends its own. The readers check presence, type and range of
 * the fields they need before storing them, and report failure instead of guessing. Transaction
 * ids are converted between the hexadecimal display form and internal byte order at this boundary.
 */
#include "btc/esplora_client.h"

#include <charconv>

#include "base/json_reader.h"
#include "base/result.h"
#include "base/utf8.h"
#include "btc/btc_error.h"
#include "crypto/hex.h"

namespace vorl::btc {
namespace {

// The JSON library keeps unsigned integers apart from signed and floating ones, so -1 and 1.0 are
// both refused rather than converted.
bool read_u64(const nlohmann::json& v, std::uint64_t& out) {
  if (!v.is_number_unsigned()) return false;
  out = v.get<std::uint64_t>();
  return true;
}

bool read_txid(const nlohmann::json& v, crypto::Hash256& out) {
  if (!v.is_string()) return false;
  auto id = bitcoin::parse_txid_hex(v.get_ref<const std::string&>());
  if (!id) return false;
  out = *id;
  return true;
}

// Fills `tx` as it goes, so after a false return it may be half filled and must be dropped, as
// parse_tx_list does.
bool read_tx(const nlohmann::json& j, EsploraTx& tx) {
  if (!j.is_object()) return false;
  auto txid = j.find("txid"), vin = j.find("vin"), vout = j.find("vout"), status = j.find("status");
  if (txid == j.end() || vin == j.end() || vout == j.end() || status == j.end()) return false;
  if (!read_txid(*txid, tx.txid) || !vin->is_array() || !vout->is_array() || !status->is_object()) return false;
  for (const auto& in : *vin) {
    if (!in.is_object()) return false;
    EsploraTxIn r;
    auto cb = in.find("is_coinbase");
    // A missing or non-boolean flag counts as an ordinary input, which must then name the output
    // it spends.
    r.coinbase = cb != in.end() && cb->is_boolean() && cb->get<bool>();
    if (!r.coinbase) {
      auto id = in.find("txid"), n = in.find("vout");
      std::uint64_t index = 0;
      if (id == in.end() || n == in.end() || !read_txid(*id, r.prevout.txid) || !read_u64(*n, index) ||
          index > 0xffffffffu) {
        return false;
      }
      r.prevout.vout = static_cast<std::uint32_t>(index);
    }
    // An absent or null witness leaves the list empty, but one that is present must be an array of
    // hexadecimal strings; a single bad item refuses the transaction.
    if (auto w = in.find("witness"); w != in.end() && !w->is_null()) {
      if (!w->is_array()) return false;
      for (const auto& item : *w) {
        if (!item.is_string()) return false;
        auto bytes = crypto::hex_decode(item.get_ref<const std::string&>());
        if (!bytes) return false;
        r.witness.push_back(std::move(*bytes));
      }
    }
    tx.inputs.push_back(std::move(r));
  }
  for (const auto& out : *vout) {
    if (!out.is_object()) return false;
    auto script = out.find("scriptpubkey"), value = out.find("value");
    EsploraTxOut r;
    if (script == out.end() || value == out.end() || !script->is_string() || !read_u64(*value, r.value)) return false;
    auto bytes = crypto::hex_decode(script->get_ref<const std::string&>());
    if (!bytes) return false;
    r.script_pubkey = std::move(*bytes);
    tx.outputs.push_back(std::move(r));
  }
  auto confirmed = status->find("confirmed");
  if (confirmed == status->end() || !confirmed->is_boolean()) return false;
  tx.confirmed = confirmed->get<bool>();
  // The height is demanded only of a confirmed transaction. Otherwise block_height stays 0, so
  // read `confirmed` before using it.
  if (tx.confirmed) {
    auto height = status->find("block_height");
    std::uint64_t h = 0;
    if (height == status->end() || !read_u64(*height, h) || h > 0xffffffffu) return false;
    tx.block_height = static_cast<std::uint32_t>(h);
  }
  return true;
}

}  // namespace

Result<EsploraClient> EsploraClient::create(std::string base, net::HttpOptions options) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  auto http = net::HttpClient::create(std::move(options));
  if (!http) return fail(std::move(http.error()));
  return EsploraClient(std::move(base), std::move(*http));
}

net::HttpRequest EsploraClient::address_txs(std::string_view address) const {
  return {"GET", base_ + "/address/" + net::percent_encode_segment(address) + "/txs", {}};
}

// `last_seen` is in internal byte order and is turned back into display form for the URL.
net::HttpRequest EsploraClient::address_txs_after(std::string_view address, const crypto::Hash256& last_seen) const {
  return {"GET",
          base_ + "/address/" + net::percent_encode_segment(address) + "/txs/chain/" + bitcoin::txid_hex(last_seen),
          {}};
}

net::HttpRequest EsploraClient::tip_height() const { return {"GET", base_ + "/blocks/tip/height", {}}; }

net::HttpRequest EsploraClient::address_utxo(std::string_view address) const {
  return {"GET", base_ + "/address/" + net::percent_encode_segment(address) + "/utxo", {}};
}

net::HttpRequest EsploraClient::address_probe(std::string_view text) const {
  return {"GET", base_ + "/address/" + net::percent_encode_segment(text), {}};
}

Status EsploraClient::broadcast(const bitcoin::Transaction& tx) {
  auto r = http_.perform({"POST", base_ + "/tx", crypto::hex_encode(bitcoin::serialize(tx))});
  if (!r) return fail(std::move(r.error()));
  if (r->status < 200 || r->status > 299) {
    // The body is cut to 500 bytes before decoding, since the cut can split a multi-byte
    // character; utf8_lossy then replaces the broken piece and the message stays valid UTF-8.
    std::string body = utf8_lossy(r->body.substr(0, 500));
    return fail(BtcError::EsploraStatus, std::to_string(r->status), body);
  }
  return {};
}

Result<std::vector<EsploraTx>> parse_tx_list(const net::HttpResponse& response) {
  if (response.status != 200) return fail(BtcError::BadEsploraAnswer);
  // The bounded reader: an answer nested without end is refused before anything is built.
  auto j = json_reader::parse(response.body);
  if (!j || !j->is_array()) return fail(BtcError::BadEsploraAnswer);
  std::vector<EsploraTx> txs;
  txs.reserve(j->size());
  for (const auto& item : *j) {
    EsploraTx tx;
    // One malformed transaction refuses the whole list, so the caller does not mistake a partial
    // history for a complete one.
    if (!read_tx(item, tx)) return fail(BtcError::BadEsploraAnswer);
    txs.push_back(std::move(tx));
  }
  return txs;
}

// Stricter on the outpoint and value than on the status: without the former the output cannot be
// spent or counted, while an unreadable status merely leaves block_height unset.
Result<EsploraUtxo> read_utxo(const nlohmann::json& element) {
  if (!element.is_object()) return fail(BtcError::BadEsploraAnswer);
  auto txid = element.find("txid"), vout = element.find("vout"), value = element.find("value");
  if (txid == element.end() || !txid->is_string()) return fail(BtcError::BadEsploraAnswer);
  auto id = bitcoin::parse_txid_hex(txid->get_ref<const std::string&>());
  if (!id) return fail(std::move(id.error()));
  EsploraUtxo u;
  std::uint64_t index = 0;
  if (vout == element.end() || !read_u64(*vout, index) || index > 0xffffffffu || value == element.end() ||
      !read_u64(*value, u.value)) {
    return fail(BtcError::BadEsploraAnswer);
  }
  u.outpoint = {*id, static_cast<std::uint32_t>(index)};
  if (auto status = element.find("status"); status != element.end() && status->is_object()) {
    auto confirmed = status->find("confirmed"), height = status->find("block_height");
    std::uint64_t h = 0;
    // Both parts are needed: `confirmed` true without a usable height leaves the output looking
    // unconfirmed, and a height beside `confirmed` false is ignored.
    if (confirmed != status->end() && confirmed->is_boolean() && confirmed->get<bool>() && height != status->end() &&
        read_u64(*height, h) && h <= 0xffffffffu) {
      u.block_height = static_cast<std::uint32_t>(h);
    }
  }
  return u;
}

// Trailing line ends and spaces are trimmed, then the whole text must be one number that fits 32
// bits: "2500000\n" gives 2500000, while "25x" stops early and 4294967296 overflows, so both fail.
Result<std::uint32_t> parse_tip_height(const net::HttpResponse& response) {
  if (response.status != 200) return fail(BtcError::BadEsploraAnswer);
  std::string_view text = response.body;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  std::uint32_t height = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), height);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return fail(BtcError::BadEsploraAnswer);
  return height;
}

}  // namespace vorl::btc
