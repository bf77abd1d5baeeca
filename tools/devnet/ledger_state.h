// What the development node remembers of its chain in order to judge a new transaction: every
// output by its commitment (where it is and what may spend it), the spent commitments, the key
// images used and the swap locks. Transactions change it only through apply(), so a chain read
// back from disk arrives at exactly the state it had when it was written.
//
// Not synchronised: the chain (chain.h) holds it under its own lock.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ledger/records.h"

namespace vorl::devnet {

inline constexpr std::uint64_t kFee = 1000;                     // flames, every transaction
inline constexpr std::uint64_t kBlockReward = 50'000'000'000;   // 50 VORL per coinbase
inline constexpr std::uint64_t kCoinbaseMaturity = 3;           // blocks
inline constexpr std::uint64_t kTicketPrice = 10'000'000'000;   // 10 VORL
inline constexpr std::uint64_t kDrawSpacing = 10;               // blocks between lottery draws
inline constexpr const char* kReserveAddress = "LOTTERY_RESERVE";
// Height of what is accepted but not yet in a block.
inline constexpr std::uint64_t kUnmined = std::numeric_limits<std::uint64_t>::max();

// What may spend an output.
enum class OutputKind {
  Coin,      // a sealed output or a jackpot: any signed transfer or ticket
  Coinbase,  // the same, once kCoinbaseMaturity blocks deep
  Lock,      // output 0 of a swap lock: only a claim or a refund
  Reserve,   // a lottery ticket's payment: nothing (the draw pays from the reserve)
};

struct OutputInfo {
  std::uint64_t height = kUnmined;
  OutputKind kind = OutputKind::Coin;
};

struct SwapLock {
  std::string hash;
  std::uint64_t timeout_block = 0;
  std::uint64_t height = kUnmined;
  std::string output_key;  // commitment key of its output 0
  bool spent = false;
};

// One output's identity on the chain: its commitment, seed and vector together.
[[nodiscard]] std::string commitment_key(const ledger::LWECommitment& c);

class LedgerState {
 public:
  // Records `tx` as accepted (in the mempool: height kUnmined; or inside block `height`).
  void apply(const ledger::Transaction& tx, std::uint64_t height);
  // Everything applied as unmined is now in block `height`, which becomes the chain's height.
  void seal(std::uint64_t height);

  [[nodiscard]] std::uint64_t height() const { return height_; }
  [[nodiscard]] const OutputInfo* output(const std::string& key) const;
  [[nodiscard]] bool spent(const std::string& key) const { return spent_.contains(key); }
  [[nodiscard]] bool key_image_used(const std::string& image) const { return key_images_.contains(image); }
  // The swap locks, in chain order.
  [[nodiscard]] const std::vector<SwapLock>& locks() const { return locks_; }
  // Distinct Dilithium3 public keys (hex) seen in the rings of accepted inputs, in first-seen order.
  [[nodiscard]] const std::vector<std::string>& ring_keys() const { return ring_keys_; }
  // Flames in existence: coinbase and fees.
  [[nodiscard]] std::uint64_t supply() const { return supply_; }
  // Flames paid into the lottery reserve and not yet paid out.
  [[nodiscard]] std::uint64_t reserve() const { return reserve_; }
  // Players (Kyber768 public key hex) of the tickets for the draw at `target_block`, in order.
  [[nodiscard]] std::vector<std::string> players(std::uint64_t target_block) const;

 private:
  std::uint64_t height_ = 0;
  std::unordered_map<std::string, OutputInfo> outputs_;
  std::vector<std::string> unmined_outputs_;
  std::vector<std::size_t> unmined_locks_;
  std::unordered_set<std::string> spent_;
  std::unordered_set<std::string> key_images_;
  std::vector<SwapLock> locks_;
  std::unordered_set<std::string> ring_key_set_;
  std::vector<std::string> ring_keys_;
  std::unordered_map<std::uint64_t, std::vector<std::string>> players_;
  std::uint64_t supply_ = 0;
  std::uint64_t reserve_ = 0;
};

}  // namespace vorl::devnet
