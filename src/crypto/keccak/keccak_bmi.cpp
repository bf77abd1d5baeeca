// Keccak-f[1600] compiled for BMI1/BMI2 (and-not and flag-free rotates cut
// the instruction count of chi and rho), chosen at run time by keccak.cpp.
// The target pragma covers only the definitions below, those of
// keccak_rounds.h included; all have internal linkage except the entry
// point.
#include <cstdint>

#include "crypto/target_region.h"

#if defined(__x86_64__)

VORL_TARGET_BEGIN("bmi,bmi2")

#include "crypto/keccak/keccak_rounds.h"

namespace vorl::crypto::detail {

void keccak_f1600_bmi(std::uint64_t state[25]) noexcept { keccak_f1600_words(state); }

}  // namespace vorl::crypto::detail

VORL_TARGET_END()

#endif
