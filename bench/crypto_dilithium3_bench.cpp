// Dilithium3 key generation, signing of a 5 KB message and verification. The label names the
// kernels in use: AVX2 where the CPU has it, the plain C++ path with VORL_CRYPTO_PORTABLE=1.
#include <array>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "crypto/cpu_features.h"
#include "crypto/dilithium/dilithium3.h"
#include "crypto/dilithium/dilithium3_ntt.h"

namespace {

namespace d3 = vorl::dilithium3;

constexpr std::size_t kMessageBytes = 5000;

// The four-way Keccak runs on AVX-512VL where there is one, the rest on AVX2.
const char* path() {
  if (vorl::crypto::cpu_has_avx512vl()) return "avx2+avx512vl-keccak";
  return vorl::crypto::cpu_has_avx2() ? "avx2" : "portable";
}

std::array<std::uint8_t, 32> seed_for(std::uint64_t n) {
  std::array<std::uint8_t, 32> seed{};
  for (int i = 0; i < 8; ++i) seed[i] = static_cast<std::uint8_t>(n >> (8 * i));
  return seed;
}

// Stamps a counter into the message so each iteration signs different bytes: the number of
// rejected attempts then varies as it does in real use instead of repeating one draw.
void stamp(std::vector<std::uint8_t>& msg, std::uint64_t n) {
  for (int i = 0; i < 8; ++i) msg[i] = static_cast<std::uint8_t>(n >> (8 * i));
}

void BM_Keygen(benchmark::State& state) {
  std::uint64_t n = 0;
  for (auto _ : state) {
    auto kp = d3::keygen_from_seed(seed_for(n++));
    benchmark::DoNotOptimize(kp.public_key.data());
  }
  state.SetLabel(path());
}
BENCHMARK(BM_Keygen)->Unit(benchmark::kMicrosecond);

void BM_Sign5KB(benchmark::State& state) {
  const auto kp = d3::keygen_from_seed(seed_for(1));
  std::vector<std::uint8_t> msg(kMessageBytes, 0xA5);
  std::uint64_t n = 0;
  for (auto _ : state) {
    stamp(msg, n++);
    auto sig = d3::sign({kp.secret_key.data(), kp.secret_key.size()}, msg);
    benchmark::DoNotOptimize(sig);
  }
  state.SetLabel(path());
}
BENCHMARK(BM_Sign5KB)->Unit(benchmark::kMicrosecond);

void BM_Verify5KB(benchmark::State& state) {
  const auto kp = d3::keygen_from_seed(seed_for(2));
  constexpr int kDistinct = 16;
  std::vector<std::vector<std::uint8_t>> msgs;
  std::vector<std::vector<std::uint8_t>> sigs;
  for (int i = 0; i < kDistinct; ++i) {
    msgs.emplace_back(kMessageBytes, 0x3C);
    stamp(msgs.back(), static_cast<std::uint64_t>(i));
    sigs.push_back(d3::sign({kp.secret_key.data(), kp.secret_key.size()}, msgs.back()).value());
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const bool ok = d3::verify(kp.public_key, msgs[i], sigs[i]);
    if (!ok) state.SkipWithError("verification failed");
    i = (i + 1) % kDistinct;
  }
  state.SetLabel(path());
}
BENCHMARK(BM_Verify5KB)->Unit(benchmark::kMicrosecond);

// The transforms alone (signing runs about fifteen inverse and six forward ones per attempt).
namespace d3d = vorl::dilithium3::detail;

d3d::Poly bench_poly() {
  d3d::Poly p;
  for (int i = 0; i < d3d::kN; ++i) p.c[i] = (i * 7919) % d3d::kQ - d3d::kQ / 2;
  return p;
}

void BM_Ntt(benchmark::State& state) {
  d3d::Poly p = bench_poly();
  for (auto _ : state) {
    d3d::Poly a = p;
    d3d::ntt(a);
    benchmark::DoNotOptimize(a);
  }
  state.SetLabel(path());
}
BENCHMARK(BM_Ntt)->Unit(benchmark::kNanosecond);

void BM_InvNtt(benchmark::State& state) {
  d3d::Poly p = bench_poly();
  for (auto _ : state) {
    d3d::Poly a = p;
    d3d::invntt_tomont(a);
    benchmark::DoNotOptimize(a);
  }
  state.SetLabel(path());
}
BENCHMARK(BM_InvNtt)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
