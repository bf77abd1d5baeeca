// `get_swap_status`: what the two chains show of each of the page's swaps, and the one step its
// user should take now (or why to wait, and for how long).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "swap/order_records.h"

namespace vorl::btc {

// What the Bitcoin contract's address shows.
struct BtcContractView {
  std::string address;                         // empty when the contract cannot be rebuilt
  std::optional<std::string> error;            // why nothing could be read (the other members then say nothing)
  std::uint64_t funded_sats = 0;               // every output ever paid to the contract
  std::optional<std::uint32_t> confirmations;  // of the least confirmed funding output (0: in the mempool)
  std::uint64_t unspent_sats = 0;
  bool claimed = false;   // an output spent with the secret in its witness
  bool refunded = false;  // an output spent through the time-lock branch
  std::optional<std::uint32_t> refund_in_blocks;  // while outputs are unspent: blocks before the buyer may refund
};

// What the VORL ledger shows. A refund is counted from the lock's own height plus its
// `timeout_block`: the node accepts it once its height has reached that sum.
struct VorlLockView {
  bool locked = false;
  std::uint64_t lock_height = 0;
  bool claimed = false;   // an HTLCClaim whose secret hashes to the swap's hash
  bool refunded = false;  // an HTLCRefund of the swap's hash
  std::optional<std::uint64_t> refund_in_blocks;  // while locked and neither claimed nor refunded
};

enum class SwapRole { Buyer, Seller, Observer };

// The step to take now: a key the page highlights a button by ("lock_btc", "claim_vorl",
// "refund_btc", "lock_vorl", "claim_btc", "refund_vorl"; "wait", "done" or "none" when there is
// no button to press) and the French text that says it.
struct NextStep {
  std::string action;
  std::string text;
};
[[nodiscard]] NextStep next_step(SwapRole role, const BtcContractView& btc, const VorlLockView& vorl);

struct SwapStatusRequest {
  std::vector<swap::SwapContract> swaps;
  std::string btc_pubkey_hex;  // the user's (either case): buyer of the swaps that name it
  std::string vorl_address;    // the user's: seller of the swaps that name it
};

// Downloads the node's list once (GET "/all_transactions"; its error text unchanged, "Erreur
// JSON" when unreadable) and its height (GET "/info"; unknown when it fails), then on the
// blocking pool asks the primary Esplora base, else the fallback for what the primary did not
// answer, for the tip height once and for each contract address's transactions once
// (GET /address/A/txs, four at a time). Answers one object per swap, in the request's order:
// {"htlc_hash", "role" ("buyer"/"seller"/"observer"), "btc": {"address", "error", "funded_sats",
// "confirmations", "unspent_sats", "claimed", "refunded", "refund_in_blocks"}, "vorl":
// {"locked", "lock_height", "claimed", "refunded", "refund_in_blocks"}, "next", "next_action"}
// (unknown values as null). A contract that cannot be rebuilt has its key's or secret's text
// as "error"; an address neither base answered for has "❌ Services Bitcoin injoignables."
[[nodiscard]] asio::awaitable<Result<Json>> get_swap_status(SwapStatusRequest request);

}  // namespace vorl::btc
