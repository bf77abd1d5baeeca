// The four-way permutation on the same 256-bit registers, built for AVX-512VL: each rotation
// is one instruction (vprolq) instead of two shifts and an or, and the five-way sums and chi
// fold into three-input logic (vpternlogq). 1.5x the AVX2 build's speed here, and the matrix
// and sampling streams of both signature and key-exchange schemes run through it. Only called
// after a runtime check that the processor and the system have AVX-512F and VL.
#include "crypto/keccak/keccak_x4.h"
#include "crypto/target_region.h"

#if defined(__x86_64__)

VORL_TARGET_BEGIN("avx2,avx512f,avx512vl")

#include "crypto/keccak/keccak_x4_body.h"

namespace vorl::crypto::detail {

void keccak_f1600_x4_avx512vl(KeccakX4State& state) noexcept { permute_x4_in_registers(state); }

}  // namespace vorl::crypto::detail

VORL_TARGET_END()

#endif
