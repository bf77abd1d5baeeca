/*
 * Takes back a swap contract's matured coins in one transaction. `refund_btc_swap` hands the
 * blocking function `refund` to `run_swap_spend`, which runs it as a wallet job. There the key and
 * contract are checked first, then the outputs and the tip height are read, and each output is
 * sorted by `blocks_before_refund` into those spent now and those still locked. The client that
 * listed the outputs also gives the tip and sends the transaction, so one server's view of the
 * chain is used throughout.
 */
#include "swap/refund_btc_swap.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/check.h"
#include "bitcoin/wallet_key.h"
#include "btc/btc_error.h"
#include "btc/coin_selection.h"
#include "crypto/hex.h"
#include "crypto/wipe.h"

namespace vorl::swap {
namespace {

constexpr std::uint32_t kMinutesPerBlock = 10;

Result<Json> refund(const RefundRequest& req) {
  auto seed = crypto::hex_decode(req.master_seed_hex);
  if (!seed) return fail(btc::BtcError::BadSeed);
  crypto::SecureBytes seed_bytes(std::move(*seed));
  auto key = bitcoin::wallet_key_from_seed(std::span<const std::uint8_t>(seed_bytes.data(), seed_bytes.size()));
  if (!key) return fail(std::move(key.error()));

  auto contract = rebuild_swap_contract(req);
  if (!contract) return fail(std::move(contract.error()));
  if (auto mine = swap::check_refund_key(*key, *contract); !mine) return fail(std::move(mine.error()));

  auto listing = list_contract_outputs(req.htlc_address);
  if (!listing) return fail(std::move(listing.error()));
  auto outputs = distinct_contract_outputs(*listing, btc::BtcError::NothingToRefund);
  if (!outputs) return fail(std::move(outputs.error()));
  std::vector<swap::HtlcCoin> coins;
  std::vector<std::optional<std::uint32_t>> heights;
  for (const auto& utxo : *outputs) {
    coins.push_back({utxo.outpoint, utxo.value});
    heights.push_back(utxo.block_height);
  }

  // The tip from the same base as the list, asked after it, so that it is at least as recent.
  auto tip_answer = listing->client.http().perform(listing->client.tip_height());
  if (!tip_answer) return fail(btc::BtcError::ContractUnreachable);
  auto tip = btc::parse_tip_height(*tip_answer);
  if (!tip) return fail(btc::BtcError::ContractUnreachable);

  // A node accepts the spend of an output into the next block once it has as many
  // confirmations as the lock (BIP-68); an unconfirmed output has none. Anyone can pay the
  // contract: the outputs that have matured are refunded now, whatever came in later.
  std::vector<swap::HtlcCoin> ready;
  // Starts at the maximum so that the first waiting output replaces it. It is read only when some
  // output waits: the list is not empty here, so an empty `ready` means that all of them do.
  std::uint32_t next_wait = UINT32_MAX;
  std::uint64_t waiting_sats = 0;
  for (std::size_t i = 0; i < coins.size(); ++i) {
    const std::uint32_t wait = blocks_before_refund(heights[i], *tip);
    if (wait == 0) {
      ready.push_back(coins[i]);
    } else {
      next_wait = std::min(next_wait, wait);
      // The sum stops at the maximum instead of wrapping: a wrapped total could come out as 0 and
      // drop the notice about locked coins below.
      waiting_sats = waiting_sats > UINT64_MAX - coins[i].value ? UINT64_MAX : waiting_sats + coins[i].value;
    }
  }
  if (ready.empty()) return fail(btc::BtcError::RefundNotYet, refund_wait_text(next_wait));

  auto tx = swap::build_htlc_refund(*key, *contract, ready, btc::kFeeRate);
  if (!tx) return fail(std::move(tx.error()));
  auto id = post_contract_spend(listing->client, *tx);
  if (!id) return fail(std::move(id.error()));
  std::string text = "BTC remboursés. Tx diffusée : " + *id + "\nVous avez récupéré " +
                     std::to_string(tx->outputs.at(0).value) + " sats.";
  if (waiting_sats > 0) {
    text += "\nLe contrat garde " + std::to_string(waiting_sats) +
            " sats encore verrouillés : " + refund_wait_text(next_wait);
  }
  return Json(text);
}

}  // namespace

std::uint32_t blocks_before_refund(std::optional<std::uint32_t> block_height, std::uint32_t tip) {
  // The tip's own block counts as one confirmation: for an output at height 100, tip 100 leaves
  // 143 blocks to wait and tip 243 leaves none. A height above the tip counts as unconfirmed,
  // which keeps the unsigned subtraction from wrapping.
  const std::uint32_t confirmations = block_height && *block_height <= tip ? tip - *block_height + 1 : 0;
  return confirmations < swap::kSwapLockTime ? swap::kSwapLockTime - confirmations : 0;
}

std::string blocks_wait_text(std::uint32_t blocks) {
  // Widened to 64 bits before the product, which could overflow 32. 37 blocks make 370 minutes, or
  // 6 h 10; 6 blocks make 1 h 00, where the padding zero is needed.
  const std::uint64_t minutes = std::uint64_t{blocks} * kMinutesPerBlock;
  const std::uint64_t mm = minutes % 60;
  return std::to_string(blocks) + (blocks == 1 ? " bloc" : " blocs") + " (environ " + std::to_string(minutes / 60) +
         " h " + (mm < 10 ? "0" : "") + std::to_string(mm) + " min)";
}

std::string refund_wait_text(std::uint32_t blocks) {
  VORL_ASSUME(blocks >= 1);
  return "Remboursement possible dans " + blocks_wait_text(blocks) + ".";
}

asio::awaitable<Result<std::string>> refund_btc_swap(RefundRequest request) {
  co_return co_await run_swap_spend(std::move(request), &refund);
}

}  // namespace vorl::swap
