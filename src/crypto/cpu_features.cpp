#include "crypto/cpu_features.h"

#include <cstdlib>

namespace vorl::crypto {
namespace {

bool read_flag(const char* name) noexcept {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0' && !(v[0] == '0' && v[1] == '\0');
}

}  // namespace

bool portable_forced() noexcept {
    static const bool forced = read_flag("VORL_CRYPTO_PORTABLE");
    return forced;
}

bool cpu_has_avx2() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();  // may run before libgcc's own constructor
    return !portable_forced() && __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool cpu_has_avx512vl() noexcept {
#if defined(__x86_64__)
    static const bool without = read_flag("VORL_CRYPTO_NO_AVX512");
    __builtin_cpu_init();
    // libgcc reports AVX-512 features only when the system saves the opmask and zmm state.
    return !portable_forced() && !without && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

bool cpu_has_bmi2() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return !portable_forced() && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

}  // namespace vorl::crypto
