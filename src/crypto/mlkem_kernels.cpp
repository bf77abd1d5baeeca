/*
 * Selects the kernel table for this CPU on the first call and returns a reference to that same
 * table on later calls.
 */
#include "crypto/mlkem_kernels.h"

namespace vorl::mlkem768::detail {
namespace {

const Kernels& select_kernels() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return kAvx2Kernels;
#endif
    return kPortableKernels;
}

}  // namespace

const Kernels& active_kernels() noexcept {
    static const Kernels& chosen = select_kernels();
    return chosen;
}

}  // namespace vorl::mlkem768::detail
