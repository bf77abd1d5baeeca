// A full synchronisation from nothing, as every Bitcoin command does it: a wallet with 30 used
// receive addresses, one of them with 60 transactions (so its confirmed history takes three
// pages), against the Esplora stand-in with 300 ms added to every answer, as over Tor, through
// the wallet's real bridge and libcurl client.
//
// Counters: "requests" made; "ideal_s", (requests / 4) x 300 ms, the time if four requests
// always overlap and none is repeated; "vs_ideal", the measured time over that; "addresses"
// scanned and "pages" beyond each address's first.
#include <benchmark/benchmark.h>

#include <chrono>

#include "btc/esplora_client.h"
#include "btc/keychains.h"
#include "btc/open_wallet.h"
#include "btc/wallet_sync.h"
#include "crypto/hex.h"
#include "fakes/esplora_over_tor.h"
#include "support/pattern.h"
#include "support/run_task.h"
#include "tor/tor_client.h"

namespace {

using namespace vorl;
using namespace vorl::btc;

constexpr std::uint32_t kUsed = 30;
constexpr int kLongHistory = 60;
constexpr auto kAnswerDelay = std::chrono::milliseconds(300);

void BM_FullSync(benchmark::State& state) {
  test::EsploraOverTor net;
  if (auto tor = test::run_task(tor::get_tor_client()); !tor) {
    state.SkipWithError(tor.error().text().c_str());
    return;
  }
  const auto keys = Keychains::from_seed_hex(crypto::hex_encode(test::pattern(64, 3))).value();
  for (std::uint32_t i = 0; i < kUsed; ++i) {
    const std::string a = keys.address(Chain::Receive, i)->address;
    const int times = i == 0 ? kLongHistory : 1;
    for (int k = 0; k < times; ++k) (void)net.esplora.fund(a, 10000 + k);
  }
  net.esplora.set_delay(kAnswerDelay);

  std::size_t requests = 0, addresses = 0;
  double total = 0;
  std::int64_t runs = 0;
  for (auto _ : state) {
    auto client = EsploraClient::create(test::EsploraOverTor::primary_base(), esplora_http_options()).value();
    const auto start = std::chrono::steady_clock::now();
    auto synced = synchronise(keys, client);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (!synced) {
      state.SkipWithError(synced.error().text().c_str());
      return;
    }
    state.SetIterationTime(wall.count());
    total += wall.count();
    ++runs;
    requests = synced->requests;
    addresses = synced->addresses.size();
  }
  const double ideal = static_cast<double>(requests) / 4.0 * std::chrono::duration<double>(kAnswerDelay).count();
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["addresses"] = static_cast<double>(addresses);
  state.counters["pages"] = static_cast<double>(requests - addresses - 1);  // less the tip height
  state.counters["ideal_s"] = ideal;
  state.counters["wall_s"] = runs ? total / static_cast<double>(runs) : 0.0;
  state.counters["vs_ideal"] = runs ? total / static_cast<double>(runs) / ideal : 0.0;
}
BENCHMARK(BM_FullSync)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
