/*
 * Fetches the node's whole list of swaps and filters it here, so the request carries neither of
 * the wallet's addresses.
 */
#include "swap/get_active_swaps.h"

#include "node/tor_fetch.h"

namespace vorl::swap {

std::vector<SwapContract> swaps_of(const std::vector<SwapContract>& all, const std::string& btc_address,
                                   const std::string& vorl_address) {
  std::vector<SwapContract> mine;
  for (const auto& s : all) {
    if (s.buyer_btc_address == btc_address || s.seller_vorl_address == vorl_address) mine.push_back(s);
  }
  return mine;
}

asio::awaitable<Result<Json>> get_active_swaps(std::string btc_address, std::string vorl_address) {
  const auto body = co_await node::tor_fetch("GET", "/swaps");
  if (!body) co_return fail(body.error());
  // An empty array can therefore mean no match or an unreadable body; only a failed request gives
  // an error.
  const auto all = read_swap_contracts(*body).value_or(std::vector<SwapContract>{});
  Json out = Json::array();
  for (const auto& s : swaps_of(all, btc_address, vorl_address)) out.push_back(to_json(s));
  co_return out;
}

}  // namespace vorl::swap
