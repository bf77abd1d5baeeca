// BLAKE3 over the sizes the wallet hashes (ring challenges over a transfer message of a few
// KiB) and the expansion of a commitment matrix from its seed.
#include <benchmark/benchmark.h>

#include <vector>

#include "crypto/blake3.h"
#include "crypto/chacha12.h"
#include "crypto/uniform.h"

namespace {

void BM_Blake3(benchmark::State& state) {
  std::vector<std::uint8_t> input(static_cast<std::size_t>(state.range(0)), 0x5a);
  for (auto _ : state) benchmark::DoNotOptimize(vorl::crypto::blake3(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Blake3)->Arg(64)->Arg(8192);

void BM_ChaCha12Matrix(benchmark::State& state) {
  std::array<std::uint8_t, 32> seed{};
  std::uint32_t a[16];
  for (auto _ : state) {
    ++seed[0];
    vorl::crypto::ChaCha12Words stream(seed);
    for (auto& v : a) v = vorl::crypto::uniform_below(vorl::crypto::kLatticeQ, [&] { return stream.next(); });
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_ChaCha12Matrix);

}  // namespace

BENCHMARK_MAIN();
