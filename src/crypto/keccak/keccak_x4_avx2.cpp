// The four-way permutation in AVX2. Compiled for AVX2 with a target pragma
// (not a global -mavx2) so the rest of the program still runs on any
// x86-64; only called after a runtime CPU check. Everything defined below the
// pragma has internal linkage except the one entry point, so no AVX2 code can
// be merged into shared inline functions.
#include "crypto/keccak/keccak_x4.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

// After the pragma: the shared round body is instantiated here for AVX2.
#include "crypto/keccak/keccak_rounds.h"

namespace vorl::crypto {
namespace {

struct Avx2Lane {
    static __m256i bxor(__m256i x, __m256i y) { return _mm256_xor_si256(x, y); }
    static __m256i xor5(__m256i a, __m256i b, __m256i c, __m256i d, __m256i e) {
        return _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d)), e);
    }
    template <int n>
    static __m256i rotl(__m256i x) {
        if constexpr (n == 0) {
            return x;
        } else if constexpr (n == 8) {
            const __m256i rot8 = _mm256_setr_epi8(7, 0, 1, 2, 3, 4, 5, 6, 15, 8, 9, 10, 11, 12, 13, 14,
                                                  7, 0, 1, 2, 3, 4, 5, 6, 15, 8, 9, 10, 11, 12, 13, 14);
            return _mm256_shuffle_epi8(x, rot8);
        } else if constexpr (n == 56) {
            const __m256i rot56 = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8,
                                                   1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8);
            return _mm256_shuffle_epi8(x, rot56);
        } else {
            return _mm256_or_si256(_mm256_slli_epi64(x, n), _mm256_srli_epi64(x, 64 - n));
        }
    }
    static __m256i chi(__m256i b0, __m256i b1, __m256i b2) {
        return _mm256_xor_si256(b0, _mm256_andnot_si256(b1, b2));
    }
    static __m256i iota(__m256i x, std::uint64_t rc) {
        return _mm256_xor_si256(x, _mm256_set1_epi64x(static_cast<long long>(rc)));
    }
};

}  // namespace

namespace detail {

void keccak_f1600_x4_avx2(KeccakX4State& state) noexcept {
    __m256i a[25];
    for (int i = 0; i < 25; ++i)
        a[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(state.lanes[i]));
    keccak_p1600_rounds<__m256i, Avx2Lane>(a);
    for (int i = 0; i < 25; ++i) _mm256_store_si256(reinterpret_cast<__m256i*>(state.lanes[i]), a[i]);
}

}  // namespace detail
}  // namespace vorl::crypto

#pragma GCC pop_options

#endif
