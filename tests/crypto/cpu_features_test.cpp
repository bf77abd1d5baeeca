// The switch that forces the portable kernels: the "portable/" copies of the
// crypto tests run with VORL_CRYPTO_PORTABLE=1 and rely on it taking effect.
#include "crypto/cpu_features.h"

#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

#include "crypto/mlkem/mlkem_ntt.h"

namespace {

TEST(CpuFeatures, PortableSwitchTurnsEveryExtensionOff) {
  const char* v = std::getenv("VORL_CRYPTO_PORTABLE");
  const bool want_forced = v != nullptr && v[0] != '\0' && std::string_view(v) != "0";
  EXPECT_EQ(vorl::crypto::portable_forced(), want_forced);
  if (want_forced) {
    EXPECT_FALSE(vorl::crypto::cpu_has_avx2());
    EXPECT_FALSE(vorl::crypto::cpu_has_bmi2());
    EXPECT_FALSE(vorl::crypto::cpu_has_avx512vl());
    EXPECT_FALSE(vorl::mlkem768::detail::ntt_uses_avx2());
  } else {
    EXPECT_EQ(vorl::mlkem768::detail::ntt_uses_avx2(), vorl::crypto::cpu_has_avx2());
  }
}

// The "avx2/" copies run with VORL_CRYPTO_NO_AVX512=1 and rely on it keeping AVX2 only.
TEST(CpuFeatures, NoAvx512SwitchKeepsAvx2Only) {
#if defined(__x86_64__)
  const char* v = std::getenv("VORL_CRYPTO_NO_AVX512");
  if (v != nullptr && v[0] != '\0' && std::string_view(v) != "0") {
    EXPECT_FALSE(vorl::crypto::cpu_has_avx512vl());
    EXPECT_EQ(vorl::crypto::cpu_has_avx2(), !vorl::crypto::portable_forced() && __builtin_cpu_supports("avx2"));
  } else if (!vorl::crypto::portable_forced()) {
    EXPECT_EQ(vorl::crypto::cpu_has_avx512vl(),
              __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"));
  }
#else
  EXPECT_FALSE(vorl::crypto::cpu_has_avx512vl());
#endif
}

// Every kernel site asks the one path; the switches move it and nothing else.
TEST(CpuFeatures, OnePathAnswersEveryKernelSite) {
  using vorl::crypto::CpuPath;
  const CpuPath path = vorl::crypto::cpu_path();
  const char* no512 = std::getenv("VORL_CRYPTO_NO_AVX512");
  if (vorl::crypto::portable_forced()) {
    EXPECT_EQ(path, CpuPath::portable);
  }
  if (no512 != nullptr && no512[0] != '\0' && std::string_view(no512) != "0") {
    EXPECT_NE(path, CpuPath::avx512);
  }
  EXPECT_EQ(vorl::crypto::cpu_has_avx2(), path >= CpuPath::avx2);
  EXPECT_EQ(vorl::crypto::cpu_has_bmi2(), path >= CpuPath::avx2);
  EXPECT_EQ(vorl::crypto::cpu_has_avx512vl(), path == CpuPath::avx512);
  EXPECT_EQ(vorl::mlkem768::detail::ntt_uses_avx2(), path >= CpuPath::avx2);
#if defined(__x86_64__)
  if (!vorl::crypto::portable_forced()) {
    EXPECT_EQ(path >= CpuPath::avx2,
              __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2"));
  }
#endif
}

}  // namespace
