// Internal: the kernel entry points of each instruction set, chosen once in
// mlkem_ntt.cpp.
#ifndef VORL_CRYPTO_MLKEM_NTT_DISPATCH_H
#define VORL_CRYPTO_MLKEM_NTT_DISPATCH_H

#include <cstdint>

#include "crypto/mlkem_params.h"

namespace vorl::mlkem768::detail {

struct NttKernels {
    void (*ntt)(Poly&) noexcept;
    void (*invntt_tomont)(Poly&) noexcept;
    void (*basemul_acc)(Poly&, const Poly*, const Poly*, int) noexcept;
    void (*compress)(std::uint16_t*, const Poly&, int) noexcept;
};

extern const NttKernels kPortableNttKernels;
#if defined(__x86_64__) || defined(__i386__)
extern const NttKernels kAvx2NttKernels;
#endif

}  // namespace vorl::mlkem768::detail

#endif  // VORL_CRYPTO_MLKEM_NTT_DISPATCH_H
