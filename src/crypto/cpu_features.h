// Internal: which instruction-set extensions the crypto kernels (and the
// ledger list's JSON reader) may use, decided once per process. Setting VORL_CRYPTO_PORTABLE to a non-empty value
// other than "0" makes every answer false, so the plain C++ paths run on any
// machine (tests run every vector through both paths this way; benchmarks
// compare them).
#ifndef VORL_CRYPTO_CPU_FEATURES_H
#define VORL_CRYPTO_CPU_FEATURES_H

namespace vorl::crypto {

// True when the processor has AVX2 and the portable paths are not forced.
[[nodiscard]] bool cpu_has_avx2() noexcept;

// True when the processor has AVX-512F and AVX-512VL, the system saves their registers, and
// neither the portable paths nor the AVX2 paths (VORL_CRYPTO_NO_AVX512, non-empty and not "0":
// tests run the AVX2 kernels this way on a machine that has more) are forced.
[[nodiscard]] bool cpu_has_avx512vl() noexcept;

// True when the processor has BMI1 and BMI2 and the portable paths are not forced.
[[nodiscard]] bool cpu_has_bmi2() noexcept;

// True when VORL_CRYPTO_PORTABLE forces the portable paths.
[[nodiscard]] bool portable_forced() noexcept;

}  // namespace vorl::crypto

#endif  // VORL_CRYPTO_CPU_FEATURES_H
