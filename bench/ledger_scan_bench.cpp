// The ledger scan behind every balance and history: a synthetic chain of 20,000 sealed outputs
// of which 1% are ours, parsed from the node's JSON text and trial-opened. Reported per output
// ("per_output" is seconds per output), on one core and on every core.
#include <benchmark/benchmark.h>

#include <array>
#include <deque>
#include <span>
#include <string>

#include "crypto/aes_gcm.h"
#include "crypto/hex.h"
#include "crypto/mlkem/mlkem768.h"
#include "crypto/random.h"
#include "ledger/balance.h"
#include "ledger/history.h"
#include "ledger/ledger_scan.h"
#include "ledger/record_json.h"

namespace {

using namespace vorl;

// Every count checked below is an outputs / kOursEvery division, while the chain gives us indexes
// 0, 100, 200 and so on. The two agree only when the number of outputs is a multiple of 100:
// 20,000 gives 200 of ours, and the 5,000 of the smaller chain give 50.
constexpr std::size_t kOutputs = 20'000;
constexpr std::size_t kOursEvery = 100;  // 1%

// Encapsulates to `pk` and uses the shared secret as the AES-256-GCM key over the text
// "amount|blinding in hex", so only the holder of the matching secret key can read the amount. The
// commitment is random and not derived from the amount or the blinding.
ledger::TransactionOutput seal(const std::vector<std::uint8_t>& pk, std::uint64_t amount) {
  auto e = *mlkem768::encaps(pk);
  std::array<std::uint8_t, 32> blinding;
  crypto::random_bytes(blinding);
  const std::string text = std::to_string(amount) + "|" + crypto::hex_encode(blinding);
  std::array<std::uint8_t, 12> nonce;
  crypto::random_bytes(nonce);
  auto sealed = *crypto::aes256gcm_seal(e.shared_secret, nonce,
                                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // The vault is the 12-byte nonce followed by the sealed bytes, so an opener can take the nonce
  // from its front.
  std::vector<std::uint8_t> vault(nonce.size() + sealed.size());
  std::copy(nonce.begin(), nonce.end(), vault.begin());
  std::copy(sealed.begin(), sealed.end(), vault.begin() + static_cast<std::ptrdiff_t>(nonce.size()));
  ledger::TransactionOutput o;
  o.stealth_address = "pq_vorl_" + crypto::hex_encode(std::span(blinding).first(8));
  o.kyber_capsule = crypto::hex_encode(e.ciphertext);
  o.aes_vault = crypto::hex_encode(vault);
  crypto::random_bytes(o.lattice_commitment.a_matrix_seed);
  o.lattice_commitment.t_vector = {crypto::random_u32() % 8380417, crypto::random_u32() % 8380417,
                                   crypto::random_u32() % 8380417, crypto::random_u32() % 8380417};
  return o;
}

// Holds the node's JSON text along with the key pair that opens our share of it. Members
// initialise in declaration order, so `ours` must stay above `address`, which encodes its public
// key.
struct Chain {
  mlkem768::KeyPair ours = mlkem768::keygen();
  std::string address = crypto::hex_encode(ours.public_key);
  std::string body;
  std::size_t outputs = 0;

  // `ring` > 0 gives every transaction one input spending through a ring of that many
  // Dilithium3 public keys (1952 bytes each, in hex), as a real chain's transfers carry.
  Chain(std::size_t count, std::size_t ring) : outputs(count) {
    // One foreign key pair receives the other 99% of the outputs. Its secret is dropped when the
    // constructor ends.
    const mlkem768::KeyPair theirs = mlkem768::keygen();
    ledger::TransactionInput input;
    // With a ring of 11 this is 11 x 3,904 = 42,944 hex characters of keys per transaction, which
    // dominates the body's size. Each transaction gets a copy of this same input, key image
    // included.
    for (std::size_t k = 0; k < ring; ++k)
      input.pq_ring_inputs.push_back(crypto::hex_encode(crypto::random_vector(1952)));
    input.pq_ring_signature.key_image = std::string(64, 'b');
    input.pq_ring_signature.c0 = std::string(64, 'c');
    input.pq_ring_signature.z_responses.assign(ring, {1, 2, 3, 4});
    input.pq_ring_signature.p_keys.assign(ring, {5, 6, 7, 8});
    input.commitment.t_vector = {1, 2, 3, 4};
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
      ledger::Transaction tx;
      tx.tx_type = ledger::tx_type::Standard{};
      if (ring > 0) tx.inputs = {input};
      tx.outputs = {seal(i % kOursEvery == 0 ? ours.public_key : theirs.public_key, 1'000'000)};
      tx.fee = 1000;
      tx.dilithium_signature = std::string(2 * 3400, 'a');
      Json e = Json::object();
      // One transaction per height, from 0 to count - 1. Both chains therefore stay well below the
      // 1'000'000 that the balance and history calls are given.
      e["height"] = i;
      e["timestamp"] = 1'700'000'000 + static_cast<std::int64_t>(i);
      e["transaction"] = to_json(tx);
      if (i != 0) text += ',';
      text += e.dump();
    }
    body = text + "]";
  }
};

// Built once, on first use, and then shared by the benchmarks, since sealing 20,000 outputs is too
// slow to repeat for each.
const Chain& chain() {
  static const Chain c(kOutputs, 0);
  return c;
}

// A smaller chain whose transactions also spend (one input, ring of 11).
const Chain& spending_chain() {
  static const Chain c(kOutputs / 4, 11);
  return c;
}

// The inverted rate turns time per iteration into seconds per output: 20,000 outputs read in 0.1 s
// show as 5 microseconds.
void per_output(benchmark::State& state, const Chain& c = chain()) {
  state.counters["per_output"] = benchmark::Counter(
      static_cast<double>(c.outputs), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["body_MB"] = static_cast<double>(c.body.size()) / 1e6;
}

// The balance over `c`, on state.range(0) threads.
void run_balance(benchmark::State& state, const Chain& c) {
  // Expanded once before the loop, so the timing covers only the scan and the sum.
  const auto key =
      *mlkem768::ExpandedSecretKey::from_secret_key(std::span(c.ours.secret_key.data(), c.ours.secret_key.size()));
  const ledger::SpentSet spent;
  for (auto _ : state) {
    const auto ledger = ledger::scan_ledger(c.body, key, c.address, static_cast<unsigned>(state.range(0)));
    const auto flames = ledger::balance_flames(*ledger, 1'000'000, spent);
    // With nothing spent, the total must be 1,000,000 for each output of ours: 200,000,000 on the
    // full chain and 50,000,000 on the spending one.
    if (flames != 1'000'000ull * (c.outputs / kOursEvery)) state.SkipWithError("wrong balance");
  }
  per_output(state, c);
}

void BM_Balance(benchmark::State& state) { run_balance(state, chain()); }
// Zero threads means every core. Wall time is used because the default CPU time counts the main
// thread alone and would miss the work of the others.
BENCHMARK(BM_Balance)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_History(benchmark::State& state) {
  const auto& c = chain();
  const auto key =
      *mlkem768::ExpandedSecretKey::from_secret_key(std::span(c.ours.secret_key.data(), c.ours.secret_key.size()));
  const ledger::SpentSet spent;
  for (auto _ : state) {
    const auto ledger = ledger::scan_ledger(c.body, key, c.address, static_cast<unsigned>(state.range(0)));
    const auto items = ledger::history_items(*ledger, 1'000'000, spent);
    // These transactions have no inputs, so each of our 200 outputs should yield exactly one item.
    if (items.size() != kOutputs / kOursEvery) state.SkipWithError("wrong history");
  }
  per_output(state);
}
BENCHMARK(BM_History)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

// The balance over transactions that also spend: the reading thread checks every input's ring.
void BM_BalanceWithInputs(benchmark::State& state) { run_balance(state, spending_chain()); }
BENCHMARK(BM_BalanceWithInputs)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts: parsing the body alone (every transaction kept, as parse_ledger does), the scan's
// own reading alone (outputs' texts viewed, nothing kept: the scan's serial part), and one
// expanded-key decapsulation.
void BM_ParseOnly(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ledger::parse_ledger(chain().body, ledger::LedgerDetail::Outputs));
  per_output(state);
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// Takes no key, so nothing is decapsulated; the callback only adds up how many outputs it is
// shown.
void scan_read_only(benchmark::State& state, const Chain& c) {
  for (auto _ : state) {
    // A deque leaves its strings in place as it grows at the end, so views into earlier ones stay
    // valid. A new one each iteration stops text from piling up across runs.
    std::deque<std::string> held;
    std::size_t outputs = 0;
    const bool read = ledger::scan_ledger_outputs(
        c.body, &held,
        [&outputs](std::string_view, std::span<const ledger::OutputText> outs) { outputs += outs.size(); });
    // Each transaction carries one output, so a reading that stops early or skips an entry shows
    // up as a short count.
    if (!read || outputs != c.outputs) state.SkipWithError("wrong reading");
  }
  per_output(state, c);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.body.size()));
}
void BM_ScanReadOnly(benchmark::State& state) { scan_read_only(state, chain()); }
BENCHMARK(BM_ScanReadOnly)->Unit(benchmark::kMillisecond);
void BM_ScanReadOnlyWithInputs(benchmark::State& state) { scan_read_only(state, spending_chain()); }
BENCHMARK(BM_ScanReadOnlyWithInputs)->Unit(benchmark::kMillisecond);

void BM_ExpandedDecaps(benchmark::State& state) {
  const auto& c = chain();
  const auto key =
      *mlkem768::ExpandedSecretKey::from_secret_key(std::span(c.ours.secret_key.data(), c.ours.secret_key.size()));
  // Random bytes stand for a capsule made for someone else, the usual case in a scan. ML-KEM gives
  // a pseudorandom secret for such input instead of an error, so the full decapsulation is still
  // measured.
  std::array<std::uint8_t, 1088> capsule{};
  crypto::random_bytes(capsule);
  for (auto _ : state) benchmark::DoNotOptimize(key.decaps(capsule));
}
BENCHMARK(BM_ExpandedDecaps)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
