// BTC amounts at the command boundary: doubles from the page, satoshis inside.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace vorl::btc {

inline constexpr double kSatsPerBtc = 100'000'000.0;

// BTC x 10^8 in double precision, truncated toward zero; negative or NaN gives 0, anything at or
// above 2^64 gives the largest value.
[[nodiscard]] inline std::uint64_t btc_to_sats(double btc) {
  const double sats = btc * kSatsPerBtc;
  if (std::isnan(sats) || sats <= 0.0) return 0;
  if (sats >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(sats);
}

// Satoshis converted exactly to a double, divided by 10^8.
[[nodiscard]] inline double sats_to_btc(std::uint64_t sats) { return static_cast<double>(sats) / kSatsPerBtc; }

}  // namespace vorl::btc
