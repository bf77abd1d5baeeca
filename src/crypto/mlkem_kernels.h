// Internal: the vectorisable inner loops of ML-KEM (transform, base
// multiplication, compression, noise sampling, decompression), one table of
// entry points per instruction set. The table is chosen once at run time:
// AVX2 when the CPU has it, else plain C++ that runs on any machine. Both
// give identical results.
#ifndef VORL_CRYPTO_MLKEM_KERNELS_H
#define VORL_CRYPTO_MLKEM_KERNELS_H

#include <cstdint>

#include "crypto/mlkem_params.h"

namespace vorl::mlkem768::detail {

struct Kernels {
    void (*ntt)(Poly&) noexcept;
    void (*invntt_tomont)(Poly&) noexcept;
    void (*basemul_acc)(Poly&, const Poly*, const Poly*, int) noexcept;
    void (*compress)(std::uint16_t* out, const Poly&, int d) noexcept;
    void (*cbd2)(Poly&, const std::uint8_t* buf128) noexcept;
    void (*decompress10)(Poly&, const std::uint8_t* in320) noexcept;
};

extern const Kernels kPortableKernels;
#if defined(__x86_64__) || defined(__i386__)
extern const Kernels kAvx2Kernels;
#endif

// The table in use on this CPU (chosen on first call; thread-safe).
[[nodiscard]] const Kernels& active_kernels() noexcept;

}  // namespace vorl::mlkem768::detail

#endif  // VORL_CRYPTO_MLKEM_KERNELS_H
