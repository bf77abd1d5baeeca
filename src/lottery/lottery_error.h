// The errors of the lottery commands, and the French text of each.
#pragma once

#include "base/error.h"

namespace vorl {

enum class LotteryError {
  BadKyberKey = 1,     // the wallet's own Kyber768 secret key
  InsufficientFunds,   // {}: the price and fee in VORL, nine decimals
  UnreadableInfo,      // the node's /info answer has no usable height
};

[[nodiscard]] ErrorTable<LotteryError> error_table(LotteryError);
inline std::error_code make_error_code(LotteryError e) { return error_code_of(e); }

}  // namespace vorl

VORL_ERROR_ENUM(vorl::LotteryError);
