/*
 * Holds the steps for spending a swap's Bitcoin contract. `run_swap_spend` obtains Tor, then runs
 * the given work function as a wallet job on its own copy of the request. Such a function can
 * rebuild the contract, list its outputs, remove repeats and post the signed transaction. The
 * listing keeps the client that answered, so that later calls go to the same server. Errors are
 * returned at the first step that fails, and the copies of the seed and secret held here are
 * wiped.
 */
#include "swap/swap_contract_spend.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "base/config.h"
#include "base/json_reader.h"
#include "base/utf8.h"
#include "btc/broadcast.h"
#include "btc/btc_error.h"
#include "btc/open_wallet.h"
#include "btc/wallet_job.h"
#include "crypto/hex.h"
#include "crypto/wipe.h"
#include "net/net_error.h"
#include "tor/tor_client.h"

namespace vorl::swap {
namespace {

// The response text in the charset its content type names (UTF-8 when none; ISO-8859-1 and
// US-ASCII converted; anything unreadable replaced).
std::string response_text(const net::HttpResponse& r) {
  // Lower-casing, removing quotes and cutting at the next semicolon let `Charset="ISO-8859-1";
  // x=y` match the plain names below. Any other charset is read as UTF-8.
  std::string type = r.content_type;
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  auto at = type.find("charset=");
  std::string charset = at == std::string::npos ? "utf-8" : type.substr(at + 8);
  charset.erase(std::remove(charset.begin(), charset.end(), '"'), charset.end());
  if (auto end = charset.find(';'); end != std::string::npos) charset.resize(end);
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1") {
    std::string out;
    for (unsigned char c : r.body) {
      if (c < 0x80) out.push_back(static_cast<char>(c));
      else {
        // Latin-1 byte values equal their Unicode code points, so each upper one becomes two UTF-8
        // bytes: 0xE9 gives 0xC3 0xA9.
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
      }
    }
    return out;
  }
  return utf8_lossy(r.body);
}

}  // namespace

Result<swap::HtlcContract> rebuild_swap_contract(const SwapSpendRequest& req) {
  auto contract =
      swap::htlc_contract_from_hex(req.buyer_pubkey_hex, req.seller_pubkey_hex, req.secret_hex, swap::kSwapLockTime);
  if (!contract) return fail(std::move(contract.error()));
  // A different key or secret yields another script and so another address; this comparison ties
  // the request's parts together before anything is spent.
  if (contract->address != req.htlc_address) return fail(btc::BtcError::ScriptMismatch);
  return contract;
}

Result<ContractListing> list_contract_outputs(const std::string& address) {
  net::HttpOptions options = btc::esplora_http_options();
  options.max_in_flight = 1;
  for (const std::string& base : {config::esplora_primary(), config::esplora_fallback()}) {
    auto client = btc::EsploraClient::create(base, options);
    // A client that cannot be created ends the search, whereas a failed request or unreadable JSON
    // moves on to the fallback.
    if (!client)
      return fail(client.error().is(net::NetError::BadProxy) ? btc::BtcError::ProxyBindFailed
                                                             : btc::BtcError::HttpFailed);
    auto answer = client->http().perform(client->address_utxo(address));
    if (!answer) continue;
    auto j = json_reader::parse(answer->body);  // bounded nesting, like every outside text
    if (!j) continue;
    return ContractListing{std::move(*client), std::move(*j)};
  }
  return fail(btc::BtcError::ContractUnreachable);
}

Result<std::vector<btc::EsploraUtxo>> distinct_contract_outputs(const ContractListing& listing,
                                                                btc::BtcError when_none) {
  // A readable answer that is not an array gets this far, since the listing accepts any valid
  // JSON, and is treated as no outputs.
  if (!listing.utxos.is_array() || listing.utxos.empty()) return fail(when_none);
  std::vector<btc::EsploraUtxo> outputs;
  std::set<std::pair<crypto::Hash256, std::uint32_t>> seen;
  for (const auto& element : listing.utxos) {
    auto utxo = btc::read_utxo(element);
    if (!utxo) return fail(std::move(utxo.error()));
    // A transaction cannot spend the same outpoint twice, so repeats are dropped; the first
    // occurrence and the listed order are kept.
    if (seen.insert({utxo->outpoint.txid, utxo->outpoint.vout}).second) outputs.push_back(std::move(*utxo));
  }
  return outputs;
}

Result<std::string> post_contract_spend(btc::EsploraClient& client, const bitcoin::Transaction& tx) {
  // Computed locally before sending, so the id can still be given to the user when the server's
  // answer is lost.
  const std::string id = bitcoin::txid_hex(bitcoin::txid(tx));
  auto sent = broadcast_checked(client, tx);
  if (sent.kind == btc::BroadcastOutcome::Kind::Refused)
    return fail(btc::BtcError::RejectedByBitcoin, response_text(sent.response));
  if (sent.kind == btc::BroadcastOutcome::Kind::Lost) {
    // The same transaction sent again pays no one twice: only an unknown one is worth a retry.
    if (sent.seen == btc::TxSeen::Unknown) return fail(btc::BtcError::BroadcastNetworkError);
    return fail(btc::BtcError::BroadcastLost, lost_broadcast_text(sent.seen, id));
  }
  return id;
}

asio::awaitable<Result<std::string>> run_swap_spend(SwapSpendRequest request, SwapSpendWork work_fn) {
  crypto::WipeOnExit wipe_seed(request.master_seed_hex);
  crypto::WipeOnExit wipe_secret(request.secret_hex);
  auto tor = co_await tor::get_tor_client();
  if (!tor) co_return fail(std::move(tor.error()));
  // The work shares this copy, which lives until its last holder lets go; the deleter wipes the
  // seed and secret at that point, whether the job succeeded or failed.
  auto shared = std::shared_ptr<SwapSpendRequest>(new SwapSpendRequest(request), [](SwapSpendRequest* p) {
    crypto::secure_wipe(p->master_seed_hex);
    crypto::secure_wipe(p->secret_hex);
    delete p;
  });
  btc::WalletWork work = [shared, work_fn](btc::JobControl&) { return work_fn(*shared); };
  auto r = co_await run_wallet_job(std::move(work), std::nullopt);
  if (!r) co_return fail(std::move(r.error()));
  // The work function must return a JSON string on success, as `get` throws for any other type.
  co_return r->get<std::string>();
}

}  // namespace vorl::swap
