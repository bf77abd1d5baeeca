#include "ledger/ledger_scan.h"

#include <atomic>
#include <optional>
#include <system_error>
#include <thread>

#include "crypto/hex.h"
#include "crypto/wipe.h"

namespace vorl {

Result<mlkem768::ExpandedSecretKey> expand_kyber_secret(std::string_view secret_hex, std::string_view error_text) {
  std::vector<std::uint8_t> bytes = hex_decode_prefix(secret_hex);
  auto key = bytes.size() == mlkem768::kSecretKeyBytes ? mlkem768::ExpandedSecretKey::from_secret_key(bytes)
                                                       : std::nullopt;
  secure_wipe(bytes);
  if (!key) return fail(std::string(error_text));
  return std::move(*key);
}

unsigned default_scan_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

std::vector<ScanHit> scan_owned(const std::vector<LedgerEntry>& entries, const mlkem768::ExpandedSecretKey& key,
                                std::string_view own_public_hex, bool accept_zero, const ScanFilter& want,
                                unsigned threads) {
  struct Job {
    std::size_t entry;
    std::size_t output;
    const TransactionOutput* out;
  };
  std::vector<Job> jobs;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (!entries[e].transaction) continue;
    const auto& outs = entries[e].transaction->outputs;
    for (std::size_t i = 0; i < outs.size(); ++i) {
      if (want(entries[e], i)) jobs.push_back(Job{e, i, &outs[i]});
    }
  }

  std::vector<std::optional<OwnedMatch>> results(jobs.size());
  std::atomic<std::size_t> next{0};
  constexpr std::size_t kBatch = 64;
  auto worker = [&] {
    for (;;) {
      const std::size_t begin = next.fetch_add(kBatch, std::memory_order_relaxed);
      if (begin >= jobs.size()) return;
      const std::size_t end = std::min(jobs.size(), begin + kBatch);
      for (std::size_t j = begin; j < end; ++j) {
        results[j] = recognise_output(*jobs[j].out, key, own_public_hex, accept_zero);
      }
    }
  };

  if (threads == 0) threads = default_scan_threads();
  // Small scans are not worth a thread start.
  const std::size_t useful = (jobs.size() + kBatch - 1) / kBatch;
  if (useful < threads) threads = static_cast<unsigned>(std::max<std::size_t>(1, useful));
  std::vector<std::jthread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // fewer helpers: the calling thread does the rest
    }
  }
  worker();
  helpers.clear();  // joins

  std::vector<ScanHit> hits;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    if (results[j]) hits.push_back(ScanHit{jobs[j].entry, jobs[j].output, *results[j]});
  }
  return hits;
}

}  // namespace vorl
