// get_vorl_balance against the development network, as the development wallet runs it: the
// node's answer travels through the SOCKS stand-in and the node exchange (tor_fetch), then is
// parsed and trial-opened. The chain: 20,000 transactions, each with one sealed output (1% of
// them ours), 5,000 of which also spend one coin through a ring of 11 Dilithium3 keys; it is
// written as the network's own store and read back by vorl-devnet's chain, then served by it.
//
// The parts, each on the same answer: "Download" (GET /all_transactions through the stand-in
// by tor_fetch, as the wallet reads it; "DownloadLibcurl" the same read by libcurl),
// "Parse" (the list read, no key), "Scan" (parse + trial openings on every core, what the
// ledger scan benchmark measures), and "GetVorlBalance" (the whole command: /info, the download,
// the scan, the spent file, the scan file written; a first scan: the file is removed before
// each run), "StreamScan" (the streamed scan from memory) and "ScanFileWriteRead" (the disk; a
// refresh in its own process is bench/scan_refresh.sh's: in one process a second call within a
// refresh finds what the first read). The exchange's share is GetVorlBalance over
// StreamScan. CPU is the whole process's (the stand-ins' threads, which do the serving and
// relaying, included). bench/scan_refresh.sh measures the wallet in its own process.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/config.h"
#include "crypto/hex.h"
#include "crypto/mlkem/mlkem768.h"
#include "crypto/random.h"
#include "devnet/network.h"
#include "ledger/balance.h"
#include "ledger/ledger_list.h"
#include "ledger/ledger_scan.h"
#include "ledger/record_json.h"
#include "ledger/scan_file.h"
#include "ledger/stealth.h"
#include "net/http_client.h"
#include "node/tor_fetch.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "tor/tor_client.h"
#include "vault/wallet_keys.h"

namespace {

using namespace vorl;
namespace fs = std::filesystem;

constexpr std::size_t kSpendEvery = 4;  // 20,000 outputs: 5,000 spends
constexpr std::size_t kOursEvery = 100;  // 1%
constexpr std::size_t kRing = 11;
constexpr std::size_t kPerBlock = 200;
constexpr std::uint64_t kAmount = 1'000'000;

// An output sealed to `pk_hex` as a sender's wallet seals it, under a random commitment.
ledger::TransactionOutput seal(const std::string& pk_hex, std::uint64_t amount) {
  ledger::LWECommitment commitment;
  crypto::random_bytes(commitment.a_matrix_seed);
  commitment.t_vector = {crypto::random_u32() % 8380417, crypto::random_u32() % 8380417, crypto::random_u32() % 8380417,
                         crypto::random_u32() % 8380417};
  return *ledger::make_stealth_output(pk_hex, amount, commitment);
}

// The development network serving the chain, and a wallet whose coins are 1% of its outputs.
struct World {
  test::TempHome home;  // the wallet's (empty) spent file lives here
  fs::path data = home.root() / "devnet";
  mlkem768::KeyPair ours = mlkem768::keygen();
  vault::WalletKeys keys;
  std::unique_ptr<devnet::Network> network;
  std::string error;

  std::size_t outputs;

  explicit World(std::size_t count, std::optional<fs::path> keep = std::nullopt) : outputs(count) {
    keys.vorl_address = crypto::hex_encode(ours.public_key);
    keys.kyber_secret_hex = crypto::hex_encode(ours.secret_key);
    if (keep) data = *keep;
    write_store();
    if (keep) return;
    devnet::NetworkOptions options;
    options.data = data;
    options.block_seconds = 0;
    auto started = devnet::Network::start(options);
    if (!started) {
      error = started.error().text();
      return;
    }
    network = std::move(*started);
  }

  // The wallet's Tor is this network's SOCKS stand-in from now on.
  void use() const {
    const auto line = nlohmann::json::parse(network->endpoints());
    config::set_tor_socks(config::parse_host_port(line["socks"].get<std::string>()));
    config::set_node_host(devnet::kNodeHost);
    tor::testing::set_tor_bootstrap(nullptr);
    tor::testing::reset_tor_client();
  }

  // The network's store: the transactions, kPerBlock to a block, without coinbase.
  void write_store() {
    fs::create_directories(data);
    std::ofstream out(data / "chain.jsonl", std::ios::binary);
    write_lines(out, 0, outputs);
  }

  // The store's lines of transactions [first, end) (the blocks after them numbered on from
  // first / kPerBlock): appended to the store, they are the chain's next blocks.
  void write_lines(std::ostream& out, std::size_t first, std::size_t end) const {
    const mlkem768::KeyPair theirs = mlkem768::keygen();
    std::vector<std::string> ring;
    for (std::size_t k = 0; k < kRing; ++k) ring.push_back(crypto::hex_encode(crypto::random_vector(1952)));
    std::uint64_t height = first / kPerBlock;
    const std::string ours_hex = crypto::hex_encode(ours.public_key);
    const std::string theirs_hex = crypto::hex_encode(theirs.public_key);
    for (std::size_t i = first; i < end; ++i) {
      ledger::Transaction tx;
      tx.tx_type = ledger::tx_type::Standard{};
      if (i % kSpendEvery == 0) {
        ledger::TransactionInput in;
        in.pq_ring_inputs = ring;
        in.pq_ring_signature.key_image = crypto::hex_encode(crypto::random_vector(32));
        in.pq_ring_signature.c0 = crypto::hex_encode(crypto::random_vector(32));
        in.pq_ring_signature.z_responses.assign(kRing, {1, 2, 3, 4});
        in.pq_ring_signature.p_keys.assign(kRing, {5, 6, 7, 8});
        crypto::random_bytes(in.commitment.a_matrix_seed);
        in.commitment.t_vector = {1, 2, 3, static_cast<std::uint32_t>(i)};
        tx.inputs = {in};
      }
      tx.outputs = {seal(i % kOursEvery == 0 ? ours_hex : theirs_hex, kAmount)};
      tx.fee = 1000;
      tx.dilithium_signature = std::string(2 * 3400, 'a');
      Json line = Json::object();
      line["tx"] = to_json(tx);
      out << line.dump() << '\n';
      if ((i + 1) % kPerBlock == 0) {
        Json block = Json::object();
        block["block"] = ++height;
        block["timestamp"] = 1'700'000'000 + static_cast<std::int64_t>(height);
        block["coinbase"] = nullptr;
        block["payouts"] = Json::array();
        out << block.dump() << '\n';
      }
    }
  }

  // The node's answer, through the stand-in, read without the wallet's bound on its size.
  std::string body() const {
    const auto line = nlohmann::json::parse(network->endpoints());
    auto client = net::HttpClient::create(
        {.proxy = "socks5h://" + line["socks"].get<std::string>(), .max_body = std::size_t{2} << 30});
    if (!client) return {};
    auto r = client->perform({"GET", std::string("http://") + devnet::kNodeHost + ":8100/all_transactions", ""});
    return r && r->status == 200 ? r->body : std::string();
  }

  // The wallet's Kyber key, expanded as the scan takes it.
  mlkem768::ExpandedSecretKey scan_key() const {
    return *mlkem768::ExpandedSecretKey::from_secret_key(std::span(ours.secret_key.data(), ours.secret_key.size()));
  }
};

// The network of state.range(0) outputs, made on first use, its SOCKS stand-in in use.
const World& world(benchmark::State& state) {
  static std::map<std::size_t, std::unique_ptr<World>> worlds;
  auto& w = worlds[static_cast<std::size_t>(state.range(0))];
  if (!w) w = std::make_unique<World>(static_cast<std::size_t>(state.range(0)));
  if (w->error.empty()) w->use();
  else state.SkipWithError(w->error.c_str());
  return *w;
}

// The node's answer for the parts measured from memory; empty, the run skipped, when there is
// no network or no answer.
std::string served_body(benchmark::State& state, const World& w) {
  if (!w.error.empty()) return {};
  std::string body = w.body();
  if (body.empty()) state.SkipWithError("no answer from the node");
  return body;
}

void per_output(benchmark::State& state, std::size_t body_bytes) {
  state.counters["per_output"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["body_MB"] = static_cast<double>(body_bytes) / 1e6;
}

// The whole command as a first scan: the wallet's scan file removed before each run.
void BM_GetVorlBalance(benchmark::State& state) {
  const World& w = world(state);
  if (!w.error.empty()) return;
  const double expected =
      static_cast<double>(kAmount * ((w.outputs + kOursEvery - 1) / kOursEvery)) / ledger::kFlamesPerVorl;
  for (auto _ : state) {
    state.PauseTiming();
    ledger::discard_scan_file();
    state.ResumeTiming();
    auto b = test::run_task(ledger::get_vorl_balance(w.keys));
    if (!b) {
      state.SkipWithError(b.error().text().c_str());
      return;
    }
    if (*b != expected) {
      state.SkipWithError(("wrong balance " + std::to_string(*b)).c_str());
      return;
    }
  }
  per_output(state, w.body().size());
}
// 20,000 outputs as asked for, and half of that.
#define VORL_CHAIN_SIZES \
  ->ArgName("outputs")->Arg(20'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()
BENCHMARK(BM_GetVorlBalance) VORL_CHAIN_SIZES;

// The disk's part: the scan file of the whole chain sealed and written (fsync), then read and
// opened.
void BM_ScanFileWriteRead(benchmark::State& state) {
  const World& w = world(state);
  const std::string body = served_body(state, w);
  if (body.empty()) return;
  const auto key = w.scan_key();
  ledger::LedgerStreamScan scan(key, w.keys.vorl_address, 0);
  if (!scan.feed(body)) {
    state.SkipWithError("unreadable ledger");
    return;
  }
  auto ledger = scan.finish();
  auto point = scan.take_resume();
  if (!ledger || !point) {
    state.SkipWithError("no resume point");
    return;
  }
  point->ledger = std::move(*ledger);
  for (auto _ : state) {
    ledger::save_scan_file(*point, "bench.onion", w.keys.vorl_address, w.keys.kyber_secret_hex);
    auto back = ledger::load_scan_file("bench.onion", w.keys.vorl_address, w.keys.kyber_secret_hex);
    if (!back) state.SkipWithError("the file did not open");
  }
  ledger::discard_scan_file();
  per_output(state, body.size());
}
BENCHMARK(BM_ScanFileWriteRead) VORL_CHAIN_SIZES;

void BM_Download(benchmark::State& state) {
  if (!world(state).error.empty()) return;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto r = test::run_task(node::tor_fetch("GET", "/all_transactions"));
    if (!r) {
      state.SkipWithError(r.error().text().c_str());
      return;
    }
    bytes = r->size();
  }
  per_output(state, bytes);
}
BENCHMARK(BM_Download) VORL_CHAIN_SIZES;

// The same answer through the same stand-in, read by libcurl (the Esplora client's HTTP) in
// large reads: what the node and the SOCKS stand-in cost without tor_fetch's reading.
void BM_DownloadLibcurl(benchmark::State& state) {
  const World& w = world(state);
  if (!w.error.empty()) return;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = w.body().size();
    if (bytes == 0) {
      state.SkipWithError("no answer from the node");
      return;
    }
  }
  per_output(state, bytes);
}
BENCHMARK(BM_DownloadLibcurl) VORL_CHAIN_SIZES;

void BM_Parse(benchmark::State& state) {
  const World& w = world(state);
  const std::string body = served_body(state, w);
  if (body.empty()) return;
  for (auto _ : state) benchmark::DoNotOptimize(ledger::parse_ledger(body, ledger::LedgerDetail::Outputs));
  per_output(state, body.size());
}
BENCHMARK(BM_Parse) VORL_CHAIN_SIZES;

// A scan of the node's answer from memory, `scan(body, key, address)` each run.
template <class Scan>
void measure_scan(benchmark::State& state, Scan scan) {
  const World& w = world(state);
  const std::string body = served_body(state, w);
  if (body.empty()) return;
  const auto key = w.scan_key();
  for (auto _ : state) {
    auto ledger = scan(body, key, w.keys.vorl_address);
    if (!ledger) state.SkipWithError("unreadable ledger");
    benchmark::DoNotOptimize(ledger);
  }
  per_output(state, body.size());
}

// Parse + trial openings on every core: the ledger scan alone.
void BM_Scan(benchmark::State& state) {
  measure_scan(state, [](const std::string& body, const auto& key, const std::string& address) {
    return ledger::scan_ledger(body, key, address, 0);
  });
}
BENCHMARK(BM_Scan) VORL_CHAIN_SIZES;

// The streamed scan alone (reading + openings while the text is fed in pieces of 256 KiB, as
// the exchange hands them over), from memory.
void BM_StreamScan(benchmark::State& state) {
  measure_scan(state, [](const std::string& body, const auto& key, const std::string& address) {
    ledger::LedgerStreamScan scan(key, address, 0);
    for (std::size_t at = 0; at < body.size(); at += 256 * 1024)
      if (!scan.feed(std::string_view(body).substr(at, 256 * 1024))) break;
    return scan.finish();
  });
}
BENCHMARK(BM_StreamScan) VORL_CHAIN_SIZES;

}  // namespace

// VORL_BENCH_WRITE_CHAIN=DIR [VORL_BENCH_OUTPUTS=N] [VORL_BENCH_NEXT_BLOCKS=K]: writes the chain
// of N outputs (20,000 by default) as the network's store in DIR, the wallet's keys as
// DIR/keys.json and K blocks that follow it (kPerBlock transactions each, made the same way) as
// DIR/next-block-1.jsonl ... next-block-K.jsonl, then stops: `vorl-devnet --data DIR` serves it
// to a wallet in its own process (`vorl-call`), whose peak memory is then its own, and a block
// appended to DIR/chain.jsonl is the node's once it starts again (bench/scan_refresh.sh).
int main(int argc, char** argv) {
  if (const char* dir = std::getenv("VORL_BENCH_WRITE_CHAIN")) {
    const char* n = std::getenv("VORL_BENCH_OUTPUTS");
    World w(n ? std::stoul(n) : 20'000, fs::path(dir));
    const char* next = std::getenv("VORL_BENCH_NEXT_BLOCKS");
    const std::size_t blocks = next ? std::stoul(next) : 0;
    for (std::size_t b = 0; b < blocks; ++b) {
      std::ofstream out(fs::path(dir) / ("next-block-" + std::to_string(b + 1) + ".jsonl"), std::ios::binary);
      w.write_lines(out, w.outputs + b * kPerBlock, w.outputs + (b + 1) * kPerBlock);
    }
    nlohmann::json keys = nlohmann::json::object();
    for (const char* m : {"mnemonic", "btc_address", "btc_pubkey_hex", "master_seed_hex", "dilithium_public_hex",
                          "dilithium_secret_hex"})
      keys[m] = "ab";
    keys["vorl_address"] = w.keys.vorl_address;
    keys["kyber_secret_hex"] = w.keys.kyber_secret_hex;
    std::ofstream(fs::path(dir) / "keys.json") << keys.dump();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
