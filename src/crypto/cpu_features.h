// Internal: the processor path the crypto kernels (and the ledger list's JSON reader) take,
// chosen once per process in one place. Setting VORL_CRYPTO_PORTABLE to a non-empty value
// other than "0" forces the portable path, so the plain C++ code runs on any machine (tests run
// every vector through both paths this way; benchmarks compare them); VORL_CRYPTO_NO_AVX512
// likewise stops at the AVX2 path (tests run the AVX2 kernels this way on a machine that has
// more).
#ifndef VORL_CRYPTO_CPU_FEATURES_H
#define VORL_CRYPTO_CPU_FEATURES_H

namespace vorl::crypto {

// The paths, each including the one before it. avx2: AVX2, BMI1 and BMI2 (what x86-64-v3 adds
// that the kernels use). avx512: that and AVX-512F with AVX-512VL, their registers saved by the
// system (only the four-way Keccak permutation has a build for it).
enum class CpuPath : unsigned char { portable, avx2, avx512 };

namespace detail {
[[nodiscard]] CpuPath detect_cpu_path() noexcept;
}  // namespace detail

// The path of this process: the widest the processor has and the switches allow. Every kernel
// site asks this (or cpu_path_at_least), so all of them agree and the choice is made once.
[[nodiscard]] inline CpuPath cpu_path() noexcept {
  static const CpuPath path = detail::detect_cpu_path();
  return path;
}

[[nodiscard]] inline bool cpu_path_at_least(CpuPath p) noexcept { return cpu_path() >= p; }

// Spelled as the features each path adds, for the callers that name one.
[[nodiscard]] inline bool cpu_has_avx2() noexcept { return cpu_path_at_least(CpuPath::avx2); }
[[nodiscard]] inline bool cpu_has_bmi2() noexcept { return cpu_path_at_least(CpuPath::avx2); }
[[nodiscard]] inline bool cpu_has_avx512vl() noexcept { return cpu_path_at_least(CpuPath::avx512); }

// True when VORL_CRYPTO_PORTABLE forces the portable path.
[[nodiscard]] bool portable_forced() noexcept;

}  // namespace vorl::crypto

#endif  // VORL_CRYPTO_CPU_FEATURES_H
