// Cost of the Bitcoin key work a command repeats: phrase parsing, seed stretching (2048 rounds of
// PBKDF2-HMAC-SHA-512), the m/84'/1'/0'/0/0 derivation, and one BIP-143 signature.
#include <benchmark/benchmark.h>

#include "bitcoin/bip39.h"
#include "bitcoin/keys.h"
#include "bitcoin/sighash.h"
#include "bitcoin/wallet_key.h"

namespace {

using namespace vorl::bitcoin;

// The phrase has 24 words: 23 copies of the French list's first word, then a last word that
// carries the checksum, so parsing has to run to the end and succeed.
const std::string kPhrase =
    "abaisser abaisser abaisser abaisser abaisser abaisser abaisser abaisser abaisser abaisser abaisser abaisser "
    "abaisser abaisser abaisser abaisser abaisser abaisser abaisser abaisser abaisser abaisser abaisser anaphore";

void BM_ParsePhrase(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_mnemonic(kPhrase));
}
BENCHMARK(BM_ParsePhrase);

void BM_PhraseToSeed(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mnemonic_to_seed(kPhrase));
}
BENCHMARK(BM_PhraseToSeed);

void BM_WalletKeyFromSeed(benchmark::State& state) {
  // The seed is stretched before the loop, so the PBKDF2 rounds stay out of the derivation's time.
  const auto seed = mnemonic_to_seed(kPhrase).value();
  for (auto _ : state) benchmark::DoNotOptimize(wallet_key_from_seed(std::span(seed.data(), seed.size())));
}
BENCHMARK(BM_WalletKeyFromSeed);

void BM_SighashAndSign(benchmark::State& state) {
  const auto seed = mnemonic_to_seed(kPhrase).value();
  const auto key = wallet_key_from_seed(std::span(seed.data(), seed.size())).value();
  // One default input and one output with a 22-byte script are enough to hash. Spending 100000
  // into 99400 leaves a fee of 600.
  Transaction tx;
  tx.inputs.push_back(TxIn{});
  tx.outputs.push_back(TxOut{99400, std::vector<std::uint8_t>(22, 0)});
  const std::vector<std::uint8_t> script(112, 0x51);
  for (auto _ : state) {
    // BIP-143 commits to the spent amount, which the transaction itself does not carry, hence the
    // separate 100000. The digest is recomputed on each pass, so hashing and signing are timed
    // together.
    const auto digest = bip143_sighash(tx, 0, script, 100000, SIGHASH_ALL).value();
    benchmark::DoNotOptimize(sign_der(std::span(key.secret.data(), key.secret.size()), digest));
  }
}
BENCHMARK(BM_SighashAndSign);

}  // namespace
BENCHMARK_MAIN();
