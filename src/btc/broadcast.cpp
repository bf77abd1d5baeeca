/*
 * Sends a signed transaction to an Esplora server and sorts the result into accepted, refused or
 * lost. The txid is computed locally before sending, so it can be compared with the server's reply
 * and, when that reply settles nothing, looked up on both configured bases. The lookup's finding
 * travels in the outcome, and lost_broadcast_text turns it into advice on paying again.
 */
#include "btc/broadcast.h"

#include "base/config.h"
#include "base/json_reader.h"
#include "base/utf8.h"
#include "btc/open_wallet.h"
#include "crypto/hex.h"

namespace vorl::btc {
namespace {

std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

}  // namespace

TxSeen look_up_transaction(const std::string& txid_hex) {
  bool answered_unknown = false;
  for (const std::string& base : {config::esplora_primary(), config::esplora_fallback()}) {
    net::HttpOptions options = esplora_http_options();
    options.max_in_flight = 1;
    auto client = EsploraClient::create(base, options);
    if (!client) continue;
    auto r = client->http().perform({"GET", client->base() + "/tx/" + txid_hex, {}});
    if (!r) continue;
    if (r->status == 404) {
      // A 404 does not end the search, since the other base may still know the transaction.
      answered_unknown = true;
      continue;
    }
    if (r->status != 200) continue;
    auto j = json_reader::parse(r->body);
    if (!j || !j->is_object()) continue;
    auto id = j->find("txid");
    // A 200 status alone is not enough: the object must name the very txid asked for, otherwise
    // the next base is tried.
    if (id != j->end() && id->is_string() && id->get_ref<const std::string&>() == txid_hex) return TxSeen::Known;
  }
  return answered_unknown ? TxSeen::Unknown : TxSeen::Unreachable;
}

BroadcastOutcome broadcast_checked(EsploraClient& client, const bitcoin::Transaction& tx) {
  const std::string id = bitcoin::txid_hex(bitcoin::txid(tx));
  auto r = client.http().perform({"POST", client.base() + "/tx", crypto::hex_encode(bitcoin::serialize(tx))});
  // A status below 100 is not taken as a refusal; it goes on to the id comparison and the lookup.
  if (r && (r->status < 200 || r->status > 299) && r->status >= 100) {
    BroadcastOutcome refused;
    refused.kind = BroadcastOutcome::Kind::Refused;
    // Cut before the body is quoted and before the answer is moved, so the limit applies to both
    // copies.
    if (r->body.size() > kRefusalQuoteBytes) r->body.resize(kRefusalQuoteBytes);
    refused.refusal = "réponse HTTP " + std::to_string(r->status) + " : " + utf8_lossy(r->body);
    refused.response = std::move(*r);
    return refused;
  }
  // A default outcome means Accepted. An empty or blank body trims to an empty string, which never
  // equals the 64-digit id.
  if (r && trimmed(r->body) == id) return {};
  // No answer, or one that does not say: ask whether the transaction went out.
  const TxSeen seen = look_up_transaction(id);
  if (seen == TxSeen::Known) return {};
  BroadcastOutcome lost;
  lost.kind = BroadcastOutcome::Kind::Lost;
  lost.seen = seen;
  return lost;
}

// Only Unknown gets the text that allows a retry; any other value falls through to the one asking
// the user to check first.
std::string lost_broadcast_text(TxSeen seen, const std::string& txid_hex) {
  if (seen == TxSeen::Unknown) {
    return "❌ La diffusion n'a pas reçu de réponse et les serveurs Bitcoin ne connaissent pas la transaction " +
           txid_hex + " : le paiement n'a pas été vu, vous pouvez réessayer sans risque de payer deux fois.";
  }
  return "❌ La diffusion n'a pas reçu de réponse et les serveurs Bitcoin n'ont pas pu être interrogés : vérifiez "
         "si la transaction " +
         txid_hex +
         " apparaît (solde, historique) avant de réessayer, sinon vous pourriez "
         "payer deux fois.";
}

}  // namespace vorl::btc
