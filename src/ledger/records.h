// The ledger's transaction records as the node publishes them and as the wallet submits them.
// Plain value types: safe to move between threads, not synchronised.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace vorl::ledger {

// A commitment to an amount: 4 values mod q when the wallet builds it (any count when read).
struct LWECommitment {
  std::array<std::uint8_t, 32> a_matrix_seed{};
  std::vector<std::uint32_t> t_vector;
  bool operator==(const LWECommitment&) const = default;
};

// One coin. See the sealing and recognition rules in ledger/stealth.h and ledger/owned_output.h.
struct TransactionOutput {
  std::string stealth_address;
  std::string kyber_capsule;
  std::string aes_vault;
  LWECommitment lattice_commitment;
  bool operator==(const TransactionOutput&) const = default;
};

// The three texts of an output that finding the wallet's coins reads, as views (of a
// TransactionOutput, or of the ledger list's body while it is scanned): the owner of the text
// keeps it alive.
struct OutputText {
  std::string_view stealth_address;
  std::string_view kyber_capsule;
  std::string_view aes_vault;
};

[[nodiscard]] inline OutputText text_of(const TransactionOutput& o) {
  return {o.stealth_address, o.kyber_capsule, o.aes_vault};
}

struct PQLatticeRingSignature {
  std::string key_image;
  std::string c0;
  std::vector<std::vector<std::uint32_t>> z_responses;
  std::vector<std::vector<std::uint32_t>> p_keys;
  bool operator==(const PQLatticeRingSignature&) const = default;
};

struct TransactionInput {
  std::vector<std::string> pq_ring_inputs;
  PQLatticeRingSignature pq_ring_signature;
  LWECommitment commitment;
  std::uint64_t source_height = 0;
  bool operator==(const TransactionInput&) const = default;
};

// The eight kinds of transaction, in their ledger order.
namespace tx_type {
struct Coinbase {
  bool operator==(const Coinbase&) const = default;
};
struct Standard {
  bool operator==(const Standard&) const = default;
};
struct HTLCLock {
  std::string hash;
  std::uint64_t timeout_block = 0;
  bool operator==(const HTLCLock&) const = default;
};
struct HTLCClaim {
  std::string secret;
  bool operator==(const HTLCClaim&) const = default;
};
struct HTLCRefund {
  std::string hash;
  bool operator==(const HTLCRefund&) const = default;
};
// `swaps` holds the node's matched trades as JSON objects, each already checked to carry the
// eight members of a swap contract with their types (the swap module owns their meaning).
struct DexSettlement {
  std::uint64_t clearing_price_sats = 0;
  std::uint64_t total_volume_flames = 0;
  Json swaps = Json::array();
  bool operator==(const DexSettlement&) const = default;
};
struct HTLCLottery {
  std::uint64_t target_block = 0;
  std::string player_pubkey;
  bool operator==(const HTLCLottery&) const = default;
};
struct LotteryPayout {
  std::uint64_t target_block = 0;
  std::string winner_pubkey;
  bool operator==(const LotteryPayout&) const = default;
};
}  // namespace tx_type

using TransactionType =
    std::variant<tx_type::Coinbase, tx_type::Standard, tx_type::HTLCLock, tx_type::HTLCClaim, tx_type::HTLCRefund,
                 tx_type::DexSettlement, tx_type::HTLCLottery, tx_type::LotteryPayout>;

struct Transaction {
  TransactionType tx_type = tx_type::Standard{};
  std::vector<TransactionInput> inputs;
  std::vector<TransactionOutput> outputs;
  std::uint64_t fee = 0;
  std::string dilithium_signature;
  bool operator==(const Transaction&) const = default;
};

// What a transaction spends, as the ledger scan keeps it: its type (a claim's secret, a
// refund's hash) and the key image of each input, in order.
struct TransactionSpends {
  TransactionType tx_type = tx_type::Standard{};
  std::vector<std::string> key_images;
};

[[nodiscard]] inline bool is_htlc_lock(const Transaction& tx) {
  return std::holds_alternative<tx_type::HTLCLock>(tx.tx_type);
}

// Output 0 of an HTLCLock holds the locked coins: the node lets only a claim or a refund of
// the lock spend it, so it is never one of the wallet's ordinary coins (neither counted in the
// balance nor offered to a transfer or a ticket), even though it is sealed to the seller.
[[nodiscard]] inline bool is_lock_output(const Transaction& tx, std::size_t output) {
  return output == 0 && is_htlc_lock(tx);
}

}  // namespace vorl::ledger
