// The errors of both chains' sides of a swap and of the order book's records, and the French
// text of each.
#pragma once

#include "base/error.h"

namespace vorl::swap {

enum class SwapError {
  BadBuyerKey = 1,
  BadSellerKey,
  BadSecret,              // the secret is not hex
  BadEsploraAnswer,       // the contract's outputs add up past 2^64
  AmountTooSmallForFees,  // the contract's outputs cannot pay the fee above dust
  SignFailure,
  NotTheBuyer,            // a refund asked by a wallet that is not the contract's buyer
  FakeSecret,             // the secret does not open the hash
  NoLock,                 // no lock of the hash to spend (the refund's words)
  SellerNotLocked,        // the same, in the claim's words
  LockTooSmall,           // the lock holds 1000 flames or less (the refund's words)
  ClaimTooSmall,          // the same, in the claim's words
  DuplicateField,         // {}: the member's name
  MissingField,           // {}: the member's name
};

[[nodiscard]] ErrorTable<SwapError> error_table(SwapError);
inline std::error_code make_error_code(SwapError e) { return error_code_of(e); }

}  // namespace vorl::swap

VORL_ERROR_ENUM(vorl::swap::SwapError);
