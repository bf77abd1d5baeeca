/*
 * Forwards the transform operations to a kernel table picked on first use, and holds the one
 * reordering that needs no kernel.
 */
#include "crypto/mlkem_ntt.h"

#include <utility>

#include "crypto/mlkem_ntt_dispatch.h"

namespace vorl::mlkem768::detail {
namespace {

const NttKernels& select_kernels() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return kAvx2NttKernels;
#endif
    return kPortableNttKernels;
}

const NttKernels& kernels() noexcept {
    static const NttKernels& chosen = select_kernels();
    return chosen;
}

}  // namespace

void ntt(Poly& p) noexcept { kernels().ntt(p); }

void invntt_tomont(Poly& p) noexcept { kernels().invntt_tomont(p); }

void basemul_acc(Poly& out, const Poly* a, const Poly* b, int k) noexcept {
    kernels().basemul_acc(out, a, b, k);
}

void compress(std::uint16_t out[kN], const Poly& p, int d) noexcept { kernels().compress(out, p, d); }

// Transposes the 16 by 16 block in place, swapping index 1 with 16 and so on. Starting c above r
// swaps each pair once; a full loop would undo itself. Applying it twice restores the standard
// order.
void to_internal_order(Poly& p) noexcept {
    for (int r = 0; r < 16; ++r)
        for (int c = r + 1; c < 16; ++c) std::swap(p.c[16 * r + c], p.c[16 * c + r]);
}

bool ntt_uses_avx2() noexcept { return &kernels() != &kPortableNttKernels; }

}  // namespace vorl::mlkem768::detail
