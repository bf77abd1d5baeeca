/*
 * Claims the seller's bitcoin from a swap contract in a single transaction. The claim function
 * checks all it can locally (seed, wallet key, rebuilt contract, seller key) before the first
 * network request, then lists the contract's outputs, signs and posts. claim_btc_swap only hands
 * that function to run_swap_spend.
 */
#include "swap/claim_btc_swap.h"

#include <utility>
#include <vector>

#include "bitcoin/wallet_key.h"
#include "btc/btc_error.h"
#include "btc/coin_selection.h"
#include "crypto/hex.h"
#include "crypto/wipe.h"

namespace vorl::swap {
namespace {

Result<Json> claim(const ClaimRequest& req) {
  auto seed = crypto::hex_decode(req.master_seed_hex);
  if (!seed) return fail(btc::BtcError::BadSeed);
  // Moved into SecureBytes so the decoded seed is wiped on every return path; seed_span points
  // into it and must not outlive it.
  crypto::SecureBytes seed_bytes(std::move(*seed));
  const std::span<const std::uint8_t> seed_span(seed_bytes.data(), seed_bytes.size());
  // The key is derived only to surface a derivation error early; build_htlc_claim_all derives its
  // own from the seed.
  if (auto key = bitcoin::wallet_key_from_seed(seed_span); !key) return fail(std::move(key.error()));

  auto contract = rebuild_swap_contract(req);
  if (!contract) return fail(std::move(contract.error()));
  if (!contract->seller.compressed()) return fail(btc::BtcError::BadSellerKey);

  auto listing = list_contract_outputs(req.htlc_address);
  if (!listing) return fail(std::move(listing.error()));
  // Every output at the address, in one transaction: anyone can pay the contract, and a
  // stranger's dust listed first must not stand for the buyer's coins.
  auto outputs = distinct_contract_outputs(*listing, btc::BtcError::NoBitcoinInContract);
  if (!outputs) return fail(std::move(outputs.error()));
  std::vector<swap::HtlcCoin> coins;
  for (const auto& utxo : *outputs) coins.push_back({utxo.outpoint, utxo.value});

  auto tx = swap::build_htlc_claim_all(seed_span, *contract, coins, btc::kFeeRate);
  if (!tx) return fail(std::move(tx.error()));
  // Posts through the client that answered the listing, so both requests use the same base.
  auto id = post_contract_spend(listing->client, *tx);
  if (!id) return fail(std::move(id.error()));
  return Json("🎉 VRAI SWAP RÉUSSI VIA TOR ! Tx diffusée : " + *id + "\nVous avez reçu " +
              std::to_string(tx->outputs.at(0).value) + " sats !");
}

}  // namespace

asio::awaitable<Result<std::string>> claim_btc_swap(ClaimRequest request) {
  co_return co_await run_swap_spend(std::move(request), &claim);
}

}  // namespace vorl::swap
