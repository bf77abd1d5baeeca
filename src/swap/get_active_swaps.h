// The command get_active_swaps: the matched trades in which this wallet takes part.
#pragma once

#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "swap/order_records.h"

namespace vorl::swap {

// The contracts, in the given order, whose `buyer_btc_address` equals `btc_address` or whose
// `seller_vorl_address` equals `vorl_address` (byte for byte, case-sensitive); a contract that
// matches both is kept once. Other members (the BTC public keys) are not looked at.
[[nodiscard]] std::vector<SwapContract> swaps_of(const std::vector<SwapContract>& all, const std::string& btc_address,
                                                 const std::string& vorl_address);

// GET "/swaps" read by read_swap_contracts; an unreadable body counts as an empty list (never an
// error). Returns swaps_of() as a JSON array of contracts, members in declaration order.
// Errors: tor_fetch's texts unchanged.
[[nodiscard]] asio::awaitable<Result<Json>> get_active_swaps(std::string btc_address, std::string vorl_address);

}  // namespace vorl::swap
