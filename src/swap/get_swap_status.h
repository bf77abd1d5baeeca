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

namespace vorl::swap {

// What the Bitcoin contract's address shows.
struct BtcContractView {
  std::string address;                         // empty when the contract cannot be rebuilt
  std::optional<std::string> error;            // why nothing could be read (the other members then say nothing)
  std::uint64_t funded_sats = 0;               // every output ever paid to the contract
  std::optional<std::uint32_t> confirmations;  // of the least confirmed funding output (0: in the mempool)
  std::uint64_t unspent_sats = 0;
  std::uint64_t confirmed_unspent_sats = 0;    // of unspent outputs with at least one confirmation
  bool claimed = false;   // an output spent with the secret in its witness
  bool refunded = false;  // an output spent through the time-lock branch
  // While outputs are unspent: blocks before the buyer may refund the earliest-maturing one
  // (anyone can pay the contract, so the latest would let a stranger's payment postpone it).
  std::optional<std::uint32_t> refund_in_blocks;
  std::uint64_t required_sats = 0;  // the trade's amount: what the seller waits for before locking
};

// What the VORL ledger shows. A refund is counted from the lock's own height plus its
// `timeout_block`: the node accepts it once its height has reached that sum. Anyone may lock
// under a swap's hash: the seller's view is of its own lock (the one its Kyber key opens), the
// buyer's of the first lock not yet spent, and the buyer's claim counts only when it pays an
// output the buyer's key opens.
struct VorlLockView {
  bool locked = false;
  std::uint64_t lock_height = 0;
  bool claimed = false;   // seller: its lock claimed; buyer: a claim paid the buyer's own key
  bool refunded = false;  // seller: its lock refunded; buyer: every lock spent, one by a refund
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

// The user is the buyer of a swap whose `buyer_btc_pubkey` is its key (either case) AND whose
// `buyer_btc_address` is that key's P2WPKH address; the seller of one whose
// `seller_vorl_address` is its address AND whose `seller_btc_pubkey` is its key: a record that
// names the user by one and a stranger by the other is not the user's.
struct SwapStatusRequest {
  std::vector<swap::SwapContract> swaps;
  std::string btc_pubkey_hex;  // the user's (either case)
  std::string vorl_address;    // the user's
  // The user's Kyber secret key (hex), to tell its own lock and its own claim from others';
  // empty: every lock and claim of the hash taken as the user's. Wiped after use.
  std::string kyber_secret_hex;
};

// Reads the list's contract elements as the refresh read them (ledger::open_vorl_contracts with
// `vorl_address` and `kyber_secret_hex`: a scan kept at the node's height, else
// GET "/all_transactions" through the scan file when the key is given, downloading only what is
// new; its error text unchanged, "Erreur JSON" when unreadable) and the node's height (GET
// "/info": the one open_vorl_contracts got, else asked after the list; unknown when it fails),
// then on the
// blocking pool asks the primary Esplora base, else the fallback for what the primary did not
// answer, for the tip height once and for each contract address's transactions once
// (GET /address/A/txs, four at a time). Answers one object per swap, in the request's order:
// {"htlc_hash", "role" ("buyer"/"seller"/"observer"), "btc": {"address", "error", "funded_sats",
// "confirmations", "unspent_sats", "confirmed_unspent_sats", "claimed", "refunded",
// "refund_in_blocks"}, "vorl":
// {"locked", "lock_height", "claimed", "refunded", "refund_in_blocks"}, "next", "next_action"}
// (unknown values as null). A contract that cannot be rebuilt has its key's or secret's text
// as "error"; an address neither base answered for has "❌ Services Bitcoin injoignables."
// A Kyber key that does not expand fails the command with "❌ Clé secrète Kyber du portefeuille
// invalide" before any request.
[[nodiscard]] asio::awaitable<Result<Json>> get_swap_status(SwapStatusRequest request);

}  // namespace vorl::swap
