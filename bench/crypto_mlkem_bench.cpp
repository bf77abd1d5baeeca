// ML-KEM-768 speed: key generation, encapsulation, decapsulation from the
// 2400-byte key, and decapsulation with the expanded key (the per-capsule
// cost when scanning many capsules against one key). Also the Keccak
// building blocks they rest on.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "crypto/cpu_features.h"
#include "crypto/keccak/keccak.h"
#include "crypto/keccak/keccak_x4.h"
#include "crypto/mlkem/mlkem768.h"
#include "crypto/mlkem/mlkem_ntt.h"

namespace {

namespace kem = vorl::mlkem768;

// The label names the kernels in use: AVX2 where the CPU has it, the plain
// C++ path with VORL_CRYPTO_PORTABLE=1 in the environment.
// The four-way Keccak runs on AVX-512VL where there is one, the rest on AVX2.
const char* path() {
  if (vorl::crypto::cpu_has_avx512vl()) return "avx2+avx512vl-keccak";
  return vorl::crypto::cpu_has_avx2() ? "avx2" : "portable";
}

// Run with --benchmark_repetitions=N: the minimum is the figure least
// disturbed by other load on the machine.
double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
#define VORL_BENCHMARK(fn) BENCHMARK(fn)->ComputeStatistics("min", minimum)

struct Fixture {
  kem::KeyPair kp;
  std::vector<std::uint8_t> sk;
  kem::Encapsulation enc;
  Fixture() : kp(kem::keygen()), sk(kp.secret_key.begin(), kp.secret_key.end()), enc(*kem::encaps(kp.public_key)) {}
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void BM_MlKem768_Keygen(benchmark::State& state) {
  const std::array<std::uint8_t, 32> d{1}, z{2};
  for (auto _ : state) benchmark::DoNotOptimize(kem::keygen_derand(d, z));
  state.SetLabel(path());
}
VORL_BENCHMARK(BM_MlKem768_Keygen);

void BM_MlKem768_Encaps(benchmark::State& state) {
  const auto& f = fixture();
  const std::array<std::uint8_t, 32> m{3};
  for (auto _ : state) benchmark::DoNotOptimize(kem::encaps_derand(f.kp.public_key, m));
  state.SetLabel(path());
}
VORL_BENCHMARK(BM_MlKem768_Encaps);

void BM_MlKem768_Decaps(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(kem::decaps(f.sk, f.enc.ciphertext));
  state.SetLabel(path());
}
VORL_BENCHMARK(BM_MlKem768_Decaps);

void BM_MlKem768_ExpandKey(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(kem::ExpandedSecretKey::from_secret_key(f.sk));
}
VORL_BENCHMARK(BM_MlKem768_ExpandKey);

void BM_MlKem768_DecapsExpanded(benchmark::State& state) {
  const auto& f = fixture();
  const auto key = kem::ExpandedSecretKey::from_secret_key(f.sk);
  const std::span<const std::uint8_t, kem::kCiphertextBytes> ct(f.enc.ciphertext.data(), kem::kCiphertextBytes);
  for (auto _ : state) benchmark::DoNotOptimize(key->decaps(ct));
  state.SetLabel(vorl::mlkem768::detail::ntt_uses_avx2() ? "avx2" : "portable");
}
VORL_BENCHMARK(BM_MlKem768_DecapsExpanded);

// Four capsules per trial decapsulation (the ledger scan's form), all made for the key; reported
// per capsule.
void BM_MlKem768_TrialDecaps4(benchmark::State& state) {
  const auto& f = fixture();
  const auto key = kem::ExpandedSecretKey::from_secret_key(f.sk);
  const std::span<const std::uint8_t, kem::kCiphertextBytes> ct(f.enc.ciphertext.data(), kem::kCiphertextBytes);
  std::array<std::array<std::uint8_t, kem::kSharedSecretBytes>, 4> secrets;
  for (auto _ : state) {
    const std::array<std::span<const std::uint8_t, kem::kCiphertextBytes>, 4> four{ct, ct, ct, ct};
    benchmark::DoNotOptimize(key->trial_decaps(four, secrets));
    benchmark::DoNotOptimize(secrets);
  }
  state.counters["per_capsule"] =
      benchmark::Counter(4, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
VORL_BENCHMARK(BM_MlKem768_TrialDecaps4);

void BM_KeccakF1600(benchmark::State& state) {
  std::uint64_t s[25] = {};
  for (auto _ : state) {
    vorl::crypto::keccak_f1600(s);
    benchmark::DoNotOptimize(s);
  }
}
VORL_BENCHMARK(BM_KeccakF1600);

void BM_KeccakF1600x4(benchmark::State& state) {
  vorl::crypto::KeccakX4State s{};
  for (auto _ : state) {
    vorl::crypto::keccak_f1600_x4(s);
    benchmark::DoNotOptimize(s);
  }
}
VORL_BENCHMARK(BM_KeccakF1600x4);

}  // namespace

BENCHMARK_MAIN();
