// The transform kernels in plain C++ (each vector operation a loop over 16
// lanes, which compilers vectorise with whatever the baseline offers).
#include <cstdint>

#include "crypto/mlkem_ntt_dispatch.h"
#include "crypto/mlkem_ntt_tables.h"
#include "crypto/mlkem_params.h"

#include "crypto/mlkem_ntt_kernels.h"

namespace vorl::mlkem768::detail {
namespace {

// The vector type and operations that the kernel templates are instantiated with. Vectors are
// passed by value, so an operation can overwrite its first argument and return it without touching
// the caller's copy.
struct Portable {
    struct V {
        std::int16_t l[16];
    };
    static V load(const std::int16_t* p) {
        V v;
        for (int i = 0; i < 16; ++i) v.l[i] = p[i];
        return v;
    }
    static void store(std::int16_t* p, V v) {
        for (int i = 0; i < 16; ++i) p[i] = v.l[i];
    }
    static V set1(std::int16_t x) {
        V v;
        for (int i = 0; i < 16; ++i) v.l[i] = x;
        return v;
    }
    // The sum is formed in int and cut back to 16 bits, so lanes wrap modulo 2^16 and do not
    // saturate.
    static V add(V a, V b) {
        for (int i = 0; i < 16; ++i) a.l[i] = static_cast<std::int16_t>(a.l[i] + b.l[i]);
        return a;
    }
    static V sub(V a, V b) {
        for (int i = 0; i < 16; ++i) a.l[i] = static_cast<std::int16_t>(a.l[i] - b.l[i]);
        return a;
    }
    static V mullo(V a, V b) {
        for (int i = 0; i < 16; ++i)
            a.l[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(a.l[i]) * static_cast<std::uint16_t>(b.l[i]));
        return a;
    }
    // High half of the signed 32-bit product, rounded toward minus infinity: 1000 * 1000 gives 15,
    // and -1 * 1 gives -1, not 0.
    static V mulhi(V a, V b) {
        for (int i = 0; i < 16; ++i)
            a.l[i] = static_cast<std::int16_t>((static_cast<std::int32_t>(a.l[i]) * b.l[i]) >> 16);
        return a;
    }
    static V band(V a, V b) {
        for (int i = 0; i < 16; ++i) a.l[i] = static_cast<std::int16_t>(a.l[i] & b.l[i]);
        return a;
    }
    // A true lane becomes -1, all bits set, and a false one 0, so the result can serve as a mask
    // for band.
    static V cmpgt(V a, V b) {
        for (int i = 0; i < 16; ++i) a.l[i] = static_cast<std::int16_t>(-static_cast<int>(a.l[i] > b.l[i]));
        return a;
    }
    // The shift keeps the sign: n = 15 turns a negative lane into -1 and any other into 0.
    template <int n>
    static V srai(V a) {
        for (int i = 0; i < 16; ++i) a.l[i] = static_cast<std::int16_t>(a.l[i] >> n);
        return a;
    }
    // Visits only the lanes above the diagonal, so each pair is exchanged once.
    static void transpose(V v[16]) {
        for (int r = 0; r < 16; ++r)
            for (int c = r + 1; c < 16; ++c) {
                const std::int16_t t = v[r].l[c];
                v[r].l[c] = v[c].l[r];
                v[c].l[r] = t;
            }
    }
};

void ntt_portable(Poly& p) noexcept { kernels::ntt<Portable>(p); }
void invntt_portable(Poly& p) noexcept { kernels::invntt_tomont<Portable>(p); }
void basemul_portable(Poly& out, const Poly* a, const Poly* b, int k) noexcept {
    kernels::basemul_acc<Portable>(out, a, b, k);
}
void compress_portable(std::uint16_t* out, const Poly& p, int d) noexcept { kernels::compress<Portable>(out, p, d); }

}  // namespace

// The initialisers follow the member order of NttKernels. The two transforms have the same
// signature, so swapping them would still compile. The extern declaration in the dispatch header
// gives this const object external linkage.
const NttKernels kPortableNttKernels = {ntt_portable, invntt_portable, basemul_portable, compress_portable};

}  // namespace vorl::mlkem768::detail
