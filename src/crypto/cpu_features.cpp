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

CpuPath detail::detect_cpu_path() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  if (portable_forced()) return CpuPath::portable;
  __builtin_cpu_init();  // may run before libgcc's own constructor
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("bmi") || !__builtin_cpu_supports("bmi2"))
    return CpuPath::portable;
#if defined(__x86_64__)
    // libgcc reports AVX-512 features only when the system saves the opmask and zmm state.
  if (!read_flag("VORL_CRYPTO_NO_AVX512") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"))
    return CpuPath::avx512;
#endif
  return CpuPath::avx2;
#else
  return CpuPath::portable;
#endif
}

}  // namespace vorl::crypto
