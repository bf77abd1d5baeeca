// Comparisons whose time does not depend on the bytes compared.
#pragma once

#include <cstdint>
#include <span>

namespace vorl {

// True when a and b have the same length and bytes. Time depends only on the lengths.
[[nodiscard]] bool ct_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;

}  // namespace vorl
