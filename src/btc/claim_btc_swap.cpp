/*
 * Spends a swap's Bitcoin contract with its secret and broadcasts the result. The coroutine
 * obtains the Tor client, then hands a job a private copy of the request. That job checks the seed
 * and rebuilds the contract before any request goes out, looks up the contract's unspent outputs,
 * builds the claim and posts it to the base that answered the lookup. Failures come back as text
 * meant for the user.
 */
#include "btc/claim_btc_swap.h"

#include <algorithm>
#include <cctype>

#include "base/config.h"
#include "base/json_reader.h"
#include "base/utf8.h"
#include "bitcoin/wallet_key.h"
#include "btc/esplora_client.h"
#include "btc/open_wallet.h"
#include "btc/wallet_job.h"
#include "crypto/hex.h"
#include "crypto/wipe.h"
#include "swap/btc_htlc.h"
#include "tor/tor_client.h"

namespace vorl::btc {
namespace {

constexpr const char* kUnreachable =
    "❌ Services Bitcoin injoignables. Le pare-feu Tor a peut-être été bloqué. Réessayez dans 10 secondes !";

// The response text in the charset its content type names (UTF-8 when none; ISO-8859-1 and
// US-ASCII converted; anything unreadable replaced).
std::string response_text(const net::HttpResponse& r) {
  // Lower-casing first lets one search match any spelling: `text/html; Charset="ISO-8859-1"`
  // yields iso-8859-1 once the quotes and anything after a semicolon are dropped.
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
        // Latin-1 bytes equal their code points, so each high byte becomes two UTF-8 bytes: 0xe9
        // gives 0xc3 0xa9.
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
      }
    }
    return out;
  }
  return utf8_lossy(r.body);
}

Result<Json> claim(const ClaimRequest& req) {
  auto seed = hex_decode(req.master_seed_hex);
  if (!seed) return fail("Erreur Seed");
  SecureBytes seed_bytes(std::move(*seed));
  const std::span<const std::uint8_t> seed_span(seed_bytes.data(), seed_bytes.size());
  // The derived key is discarded here; the call only makes an unusable seed fail before any
  // network traffic.
  if (auto key = bitcoin::wallet_key_from_seed(seed_span); !key) return fail(std::move(key.error()));

  auto contract =
      swap::htlc_contract_from_hex(req.buyer_pubkey_hex, req.seller_pubkey_hex, req.secret_hex, swap::kSwapLockTime);
  if (!contract) return fail(std::move(contract.error()));
  if (!contract->seller.compressed()) return fail("Clé Bob invalide");
  // The address follows from both keys, the secret and the lock time, so a mismatch means this
  // script could not spend the outputs at the requested address.
  if (contract->address != req.htlc_address) return fail("Erreur critique: Script reconstruit invalide.");

  net::HttpOptions options = esplora_http_options();
  options.max_in_flight = 1;
  std::optional<EsploraClient> kept;
  nlohmann::json list;
  // A transport failure or unreadable JSON moves on to the fallback. An empty list is still an
  // answer: it ends the loop and is reported below as no funds.
  for (const std::string& base : {config::esplora_primary(), config::esplora_fallback()}) {
    auto client = EsploraClient::create(base, options);
    if (!client) return fail(client.error() == "Proxy invalide" ? "Impossible de lier le proxy" : "Erreur HTTP");
    auto answer = client->http().perform(client->address_utxo(req.htlc_address));
    if (!answer) continue;
    auto j = json_reader::parse(answer->body);  // bounded nesting, like every outside text
    if (!j) continue;
    list = std::move(*j);
    // The client outlives the loop so that the broadcast goes to the same base that listed the
    // output.
    kept.emplace(std::move(*client));
    break;
  }
  if (!kept) return fail(kUnreachable);
  if (!list.is_array() || list.empty()) return fail("❌ Aucun Bitcoin trouvé dans le contrat !");

  const auto& first = list[0];
  if (!first.is_object()) return fail("Réponse Esplora invalide");
  auto txid = first.find("txid"), vout = first.find("vout"), value = first.find("value");
  if (txid == first.end() || !txid->is_string()) return fail("Réponse Esplora invalide");
  auto id = bitcoin::parse_txid_hex(txid->get_ref<const std::string&>());
  if (!id) return fail(std::move(id.error()));
  // The range is checked on 64 bits before the cast: 4294967296 would otherwise wrap to output 0.
  if (vout == first.end() || !vout->is_number_unsigned() || vout->get<std::uint64_t>() > 0xffffffffu ||
      value == first.end() || !value->is_number_unsigned()) {
    return fail("Réponse Esplora invalide");
  }
  const bitcoin::OutPoint funding{*id, static_cast<std::uint32_t>(vout->get<std::uint64_t>())};
  const std::uint64_t sats = value->get<std::uint64_t>();

  auto tx = swap::build_htlc_claim(seed_span, *contract, funding, sats);
  if (!tx) return fail(std::move(tx.error()));
  auto posted = kept->http().perform({"POST", kept->base() + "/tx", hex_encode(bitcoin::serialize(*tx))});
  if (!posted) return fail("Erreur réseau (Broadcast via Tor)");
  if (posted->status < 200 || posted->status > 299) return fail("Rejeté par Bitcoin : " + response_text(*posted));
  // The amount reported is the output's value less the fixed claim fee, not the full value locked.
  return Json("🎉 VRAI SWAP RÉUSSI VIA TOR ! Tx diffusée : " + bitcoin::txid_hex(bitcoin::txid(*tx)) +
              "\nVous avez reçu " + std::to_string(sats - swap::kHtlcClaimFeeSats) + " sats !");
}

}  // namespace

asio::awaitable<Result<std::string>> claim_btc_swap(ClaimRequest request) {
  WipeOnExit wipe_seed(request.master_seed_hex);
  WipeOnExit wipe_secret(request.secret_hex);
  auto tor = co_await get_tor_client();
  if (!tor) co_return fail(std::move(tor.error()));
  // Copies of the job share this one request, and the deleter wipes the seed and the secret when
  // the last of them goes. The guards above cover only the coroutine's own strings.
  auto shared = std::shared_ptr<ClaimRequest>(new ClaimRequest(request), [](ClaimRequest* p) {
    secure_wipe(p->master_seed_hex);
    secure_wipe(p->secret_hex);
    delete p;
  });
  // The job control is not passed on, so a claim that has started runs through to its own result.
  WalletWork work = [shared](JobControl&) { return claim(*shared); };
  auto r = co_await run_wallet_job(std::move(work), std::nullopt, "");
  if (!r) co_return fail(std::move(r.error()));
  co_return r->get<std::string>();
}

}  // namespace vorl::btc
