// Comparisons whose time does not depend on the bytes compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vorl::crypto {

// True when a and b have the same length and bytes. Time depends only on the lengths.
[[nodiscard]] bool ct_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;

// Declares `n` bytes at `p` public although computed from secrets: a value the algorithm
// publishes (a signature) or a decision it takes in the open (a rejection). The constant-time
// test runs under valgrind's memcheck with every secret marked undefined, so that any branch or
// memory index on a secret is reported; this stops the mark where the algorithm means to reveal.
// Outside valgrind it is a few no-op instructions.
void ct_declassify(const void* p, std::size_t n) noexcept;

template <class T>
void ct_declassify(const T& value) noexcept {
  ct_declassify(&value, sizeof value);
}

}  // namespace vorl::crypto
