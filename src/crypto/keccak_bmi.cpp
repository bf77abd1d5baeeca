// Keccak-f[1600] compiled for BMI1/BMI2 (and-not and flag-free rotates cut
// the instruction count of chi and rho), chosen at run time by keccak.cpp.
// The target pragma covers only the definitions below, all of internal
// linkage except the entry point.
#include <cstdint>

#if defined(__x86_64__)

#pragma GCC push_options
#pragma GCC target("bmi,bmi2")

#include "crypto/keccak_rounds.h"

namespace vorl::crypto {
namespace {

struct BmiLane {
    static std::uint64_t bxor(std::uint64_t x, std::uint64_t y) { return x ^ y; }
    static std::uint64_t xor5(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d,
                              std::uint64_t e) {
        return a ^ b ^ c ^ d ^ e;
    }
    template <int n>
    static std::uint64_t rotl(std::uint64_t x) {
        if constexpr (n == 0) {
            return x;
        } else {
            return (x << n) | (x >> (64 - n));
        }
    }
    static std::uint64_t chi(std::uint64_t b0, std::uint64_t b1, std::uint64_t b2) {
        return b0 ^ (~b1 & b2);
    }
    static std::uint64_t iota(std::uint64_t x, std::uint64_t rc) { return x ^ rc; }
};

}  // namespace

namespace detail {

void keccak_f1600_bmi(std::uint64_t state[25]) noexcept {
    std::uint64_t a[25];
    for (int i = 0; i < 25; ++i) a[i] = state[i];
    keccak_p1600_rounds<std::uint64_t, BmiLane>(a);
    for (int i = 0; i < 25; ++i) state[i] = a[i];
}

}  // namespace detail
}  // namespace vorl::crypto

#pragma GCC pop_options

#endif
