/*
 * Keeps the running tally a new transaction is judged against. Chain calls apply() for each
 * transaction, with kUnmined for one that waits or the block's height for a coinbase or payout;
 * apply() judges nothing, so checks come before it. Outputs, spent marks and locks meet through
 * the text of commitment_key(). seal() then gives the waiting outputs and locks their block's
 * height.
 */
#include "devnet/ledger_state.h"

#include <variant>

#include "crypto/hex.h"
#include "ledger/owned_output.h"

namespace vorl::devnet {

namespace {

constexpr std::size_t kDilithiumPublicHexChars = 2 * 1952;

// Tests against the room left before adding, since a + b would already have wrapped; a total too
// large stays at the maximum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

// The separator keeps vectors apart: with seed text "ab", {1, 23} gives "ab:1:23" and {12, 3}
// gives "ab:12:3", where bare digits would give "ab123" for both.
std::string commitment_key(const ledger::LWECommitment& c) {
  std::string key = crypto::hex_encode(c.a_matrix_seed);
  for (auto v : c.t_vector) {
    key += ':';
    key += std::to_string(v);
  }
  return key;
}

const OutputInfo* LedgerState::output(const std::string& key) const {
  auto it = outputs_.find(key);
  return it == outputs_.end() ? nullptr : &it->second;
}

std::vector<std::string> LedgerState::players(std::uint64_t target_block) const {
  auto it = players_.find(target_block);
  return it == players_.end() ? std::vector<std::string>{} : it->second;
}

void LedgerState::apply(const ledger::Transaction& tx, std::uint64_t height) {
  for (const auto& in : tx.inputs) {
    const std::string key = commitment_key(in.commitment);
    spent_.insert(key);
    if (!in.pq_ring_signature.key_image.empty()) key_images_.insert(in.pq_ring_signature.key_image);
    for (const auto& member : in.pq_ring_inputs) {
      // The set filters repeats while the vector keeps first-seen order; a member that is not 3904
      // characters long enters neither.
      if (member.size() == kDilithiumPublicHexChars && ring_key_set_.insert(member).second)
        ring_keys_.push_back(member);
    }
    for (auto& lock : locks_) {
      if (lock.output_key == key) lock.spent = true;
    }
  }

  const bool coinbase = std::holds_alternative<ledger::tx_type::Coinbase>(tx.tx_type);
  const auto* lock = std::get_if<ledger::tx_type::HTLCLock>(&tx.tx_type);
  const auto* ticket = std::get_if<ledger::tx_type::HTLCLottery>(&tx.tx_type);
  for (std::size_t i = 0; i < tx.outputs.size(); ++i) {
    const auto& out = tx.outputs[i];
    OutputInfo info{height, OutputKind::Coin};
    if (coinbase) info.kind = OutputKind::Coinbase;
    if (lock != nullptr && i == 0) info.kind = OutputKind::Lock;
    // Tested last, so the reserve address overrides the kinds chosen above.
    if (out.stealth_address == kReserveAddress) info.kind = OutputKind::Reserve;
    const std::string key = commitment_key(out.lattice_commitment);
    outputs_[key] = info;
    if (height == kUnmined) unmined_outputs_.push_back(key);
    if (coinbase) supply_ = saturating_add(supply_, ledger::parse_flames(out.aes_vault).value_or(0));
    if (info.kind == OutputKind::Reserve)
      reserve_ = saturating_add(reserve_, ledger::parse_flames(out.aes_vault).value_or(0));
  }
  if (lock != nullptr && !tx.outputs.empty()) {
    locks_.push_back(
        SwapLock{lock->hash, lock->timeout_block, height, commitment_key(tx.outputs[0].lattice_commitment)});
    // An index stays good until seal() because locks are only appended or marked spent, never
    // removed.
    if (height == kUnmined) unmined_locks_.push_back(locks_.size() - 1);
  }
  // One entry per ticket, not per player: with entries A, A, B the draw picks A two times in
  // three.
  if (ticket != nullptr) players_[ticket->target_block].push_back(ticket->player_pubkey);
  if (const auto* payout = std::get_if<ledger::tx_type::LotteryPayout>(&tx.tx_type)) {
    for (const auto& out : tx.outputs) {
      const std::uint64_t paid = ledger::parse_flames(out.aes_vault).value_or(0);
      reserve_ = paid > reserve_ ? 0 : reserve_ - paid;
    }
    players_.erase(payout->target_block);
  }
  // Fees leave the supply: a 50000000000 coinbase followed by a fee of 1000 leaves 49999999000.
  // Clamped at 0 rather than wrapping.
  supply_ = tx.fee > supply_ ? 0 : supply_ - tx.fee;
}

void LedgerState::seal(std::uint64_t height) {
  for (const auto& key : unmined_outputs_) outputs_[key].height = height;
  for (auto index : unmined_locks_) locks_[index].height = height;
  unmined_outputs_.clear();
  unmined_locks_.clear();
  height_ = height;
}

}  // namespace vorl::devnet
