#include "btc/coin_selection.h"
#include "btc/btc_error.h"

#include <algorithm>
#include <cstdint>

namespace vorl::btc {
namespace {

constexpr std::uint64_t kInputFee = kP2wpkhInputVbytes * kFeeRate;
// Making a change output now and spending it later.
constexpr std::uint64_t kCostOfChange = (kP2wpkhOutputVbytes + kP2wpkhInputVbytes) * kFeeRate;
constexpr std::size_t kMaxTries = 100000;

std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

struct Coin {
  std::size_t index;
  std::uint64_t value;
  std::uint64_t effective;  // value - its input fee
};

// Depth-first search over the coins (largest effective value first), each either taken or
// left, for a sum of effective values in [target, target + kCostOfChange]; keeps the set with
// the least left over. Empty when none was found within kMaxTries steps.
std::vector<std::size_t> branch_and_bound(const std::vector<Coin>& coins, std::uint64_t target) {
  std::vector<std::uint64_t> rest(coins.size() + 1, 0);  // sum of effective values from i on
  for (std::size_t i = coins.size(); i-- > 0;) rest[i] = add(rest[i + 1], coins[i].effective);
  if (rest[0] < target) return {};

  std::vector<std::size_t> best, chosen;
  std::uint64_t best_excess = kCostOfChange + 1;
  std::size_t tries = 0;
  // Takes coin `pos`, then leaves it; depth at most the number of coins.
  auto explore = [&](auto&& self, std::size_t pos, std::uint64_t sum) -> void {
    if (++tries > kMaxTries || best_excess == 0) return;
    if (sum > add(target, kCostOfChange)) return;
    if (sum >= target) {
      if (sum - target < best_excess) {
        best_excess = sum - target;
        best = chosen;
      }
      return;
    }
    if (pos == coins.size() || add(sum, rest[pos]) < target) return;
    chosen.push_back(pos);
    self(self, pos + 1, add(sum, coins[pos].effective));
    chosen.pop_back();
    self(self, pos + 1, sum);
  };
  explore(explore, 0, 0);
  return best;
}

}  // namespace

Result<Selection> select_coins(const SelectionRequest& request) {
  std::vector<Coin> coins;
  for (std::size_t i = 0; i < request.values.size(); ++i) {
    if (request.values[i] > kInputFee) coins.push_back({i, request.values[i], request.values[i] - kInputFee});
  }
  std::sort(coins.begin(), coins.end(), [](const Coin& a, const Coin& b) {
    return a.effective != b.effective ? a.effective > b.effective : a.index < b.index;
  });
  const std::uint64_t target = add(request.amount, request.base_vbytes * kFeeRate);
  std::uint64_t available = 0;
  for (const auto& c : coins) available = add(available, c.effective);
  if (available < target) {
    return fail(BtcError::CoinsShort, std::to_string(available), std::to_string(target));
  }

  Selection s;
  auto exact = branch_and_bound(coins, target);
  if (!exact.empty()) {
    for (std::size_t pos : exact) {
      s.chosen.push_back(coins[pos].index);
      s.total = add(s.total, coins[pos].value);
    }
    return s;
  }

  std::uint64_t effective = 0;
  for (const auto& c : coins) {
    s.chosen.push_back(c.index);
    s.total = add(s.total, c.value);
    effective = add(effective, c.effective);
    if (effective >= target) break;
  }
  const std::uint64_t change_fee = kP2wpkhOutputVbytes * kFeeRate;
  s.change = effective >= add(target, change_fee) && effective - target - change_fee >= request.change_dust;
  return s;
}

}  // namespace vorl::btc
