// Coin selection for payments at a fixed fee rate.
//
// Algorithm: first a branch-and-bound search for a changeless match, a set of coins whose value
// after their own input fees pays the amount and the transaction's fee with less left over than
// a change output would cost to create and later spend (that rest goes to the fee). A match
// saves the change output, its fee, and the link a change output would make between payments.
// When no such set exists (or the search runs out of tries), the largest coins first: the k
// largest coins have the largest sum of any k coins, so this takes the fewest inputs that cover
// amount + fee, which keeps the transaction, and so its fee, small. Change below the dust
// threshold is not created; it is left to the fee.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/result.h"

namespace vorl::btc {

// Fixed fee rate of every payment, in satoshis per virtual byte.
inline constexpr std::uint64_t kFeeRate = 2;
// Virtual size of a P2WPKH input with a signature of the largest low-S size (72 bytes with its
// sighash byte): 41 bytes outside the witness and a 108-byte witness, (4*41 + 108) / 4.
inline constexpr std::uint64_t kP2wpkhInputVbytes = 68;
// Virtual size of a P2WPKH output: value, script length and a 22-byte script.
inline constexpr std::uint64_t kP2wpkhOutputVbytes = 31;

struct SelectionRequest {
  std::vector<std::uint64_t> values;  // candidate coins (P2WPKH outputs of the wallet)
  std::uint64_t amount = 0;           // paid to the recipient
  std::uint64_t base_vbytes = 0;      // the transaction without inputs and without change
  std::uint64_t change_dust = 294;    // smallest change output worth making
};

struct Selection {
  std::vector<std::size_t> chosen;  // indices into SelectionRequest::values
  std::uint64_t total = 0;          // their sum
  bool change = false;              // whether a change output is to be made
};

// Selects coins for `request`. Fails with "Fonds insuffisants : N sat disponibles, M sat
// nécessaires" when even every coin worth spending cannot pay amount + fee.
[[nodiscard]] Result<Selection> select_coins(const SelectionRequest& request);

}  // namespace vorl::btc
