// The four-way permutation in AVX2. Compiled for AVX2 with a target pragma
// (not a global -mavx2) so the rest of the program still runs on any
// x86-64; only called after a runtime CPU check. Everything defined below the
// pragma has internal linkage except the one entry point, so no AVX2 code can
// be merged into shared inline functions.
#include "crypto/keccak/keccak_x4.h"
#include "crypto/target_region.h"

#if defined(__x86_64__) || defined(__i386__)

VORL_TARGET_BEGIN("avx2")

// After the pragma: the shared round body is instantiated here for AVX2.
#include "crypto/keccak/keccak_x4_body.h"

namespace vorl::crypto::detail {

void keccak_f1600_x4_avx2(KeccakX4State& state) noexcept { permute_x4_in_registers(state); }

}  // namespace vorl::crypto::detail

VORL_TARGET_END()

#endif
