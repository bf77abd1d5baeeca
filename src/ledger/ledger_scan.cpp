#include "ledger/ledger_scan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "base/stack_wipe.h"
#include "crypto/blake3.h"
#include "crypto/dilithium/dilithium3.h"
#include "crypto/hex.h"
#include "crypto/wipe.h"
#include "ledger/key_images.h"
#include "ledger/spent_file.h"

namespace vorl {

Result<mlkem768::ExpandedSecretKey> expand_kyber_secret(std::string_view secret_hex, std::string_view error_text) {
  std::vector<std::uint8_t> bytes = hex_decode_prefix(secret_hex);
  auto key = bytes.size() == mlkem768::kSecretKeyBytes ? mlkem768::ExpandedSecretKey::from_secret_key(bytes)
                                                       : std::nullopt;
  secure_wipe(bytes);
  if (!key) return fail(std::string(error_text));
  return std::move(*key);
}

std::string capsule_identity(std::string_view capsule) {
  std::string id(capsule);
  const bool hex = std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
  if (hex)
    for (char& c : id)
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return id;
}

unsigned default_scan_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

namespace {

struct Job {
  std::size_t element = 0;  // index among the elements holding a readable transaction
  std::size_t output = 0;
  OutputText out;
  std::optional<OwnedMatch> result;
};

// The jobs of one scan, appended by the reading thread while the workers open the ones already
// published. Segment k holds kFirst << k jobs and never moves once allocated, so a published job
// stays where it is and no count has to be guessed from the body beforehand.
class JobStore {
 public:
  Job& operator[](std::size_t i) {
    const auto [k, offset] = locate(i);
    return segments_[k][offset];
  }

  void push(Job job) {
    const auto [k, offset] = locate(size_);
    if (!segments_[k]) segments_[k] = std::make_unique<Job[]>(kFirst << k);
    segments_[k][offset] = job;
    ++size_;
  }

  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  static constexpr std::size_t kFirst = 256;

  // Segment k covers the indices i with i / kFirst + 1 in [2^k, 2^(k+1)).
  static std::pair<std::size_t, std::size_t> locate(std::size_t i) {
    const std::size_t k = static_cast<std::size_t>(std::bit_width(i / kFirst + 1)) - 1;
    return {k, i - kFirst * ((std::size_t{1} << k) - 1)};
  }

  std::array<std::unique_ptr<Job[]>, 48> segments_;
  std::size_t size_ = 0;
};

// A helper thread starts only for this much text (about thirty sealed outputs, a few hundred
// microseconds of openings): below it the start costs more than it saves.
constexpr std::size_t kBodyBytesPerHelper = 64 * 1024;
// Jobs taken at once by a worker: small enough that the one helper reading alongside the parser
// is never starved for long, large enough to keep the shared counter cold.
constexpr std::size_t kBatch = 16;
constexpr std::size_t kGroup = 4;

}  // namespace

std::optional<ScannedLedger> scan_ledger(std::string_view body, const mlkem768::ExpandedSecretKey& key,
                                         std::string_view own_public_hex, unsigned threads) {
  // The texts of the elements holding a readable transaction, and of their outputs, are viewed
  // in the body: only the elements holding one of our outputs are read in full, at the end.
  std::vector<std::string_view> elements;
  std::deque<std::string> held;  // texts written with escapes, decoded
  JobStore jobs;
  // Published job count, with kDone set once no more will come.
  constexpr std::uint64_t kDone = std::uint64_t{1} << 63;
  std::atomic<std::uint64_t> published{0};
  std::atomic<std::size_t> next{0};
  std::atomic<bool> abandoned{false};

  auto worker = [&] {
    for (;;) {
      if (abandoned.load(std::memory_order_relaxed)) return;
      const std::uint64_t state = published.load(std::memory_order_acquire);
      const std::size_t available = static_cast<std::size_t>(state & ~kDone);
      std::size_t begin = next.load(std::memory_order_relaxed);
      // Until the read ends, wait for at least four jobs (a group for one trial decapsulation)
      // rather than take them one by one as they come: with many cores the workers outrun the
      // reader.
      if (begin >= available || (available - begin < kGroup && !(state & kDone))) {
        if (state & kDone) return;
        published.wait(state, std::memory_order_acquire);
        continue;
      }
      const std::size_t end = std::min(available, begin + kBatch);
      if (!next.compare_exchange_weak(begin, end, std::memory_order_relaxed)) continue;
      std::array<OutputText, kBatch> outs;
      std::array<std::optional<OwnedMatch>, kBatch> results;
      const std::size_t n = end - begin;
      for (std::size_t j = 0; j < n; ++j) outs[j] = jobs[begin + j].out;
      recognise_outputs(std::span(outs).first(n), key, own_public_hex, true, std::span(results).first(n));
      for (std::size_t j = 0; j < n; ++j) jobs[begin + j].result = results[j];
    }
  };
  const auto finish = [&](bool abandon) {
    if (abandon) abandoned.store(true, std::memory_order_relaxed);
    published.store(jobs.size() | kDone, std::memory_order_release);
    published.notify_all();
  };

  if (threads == 0) threads = default_scan_threads();
  const std::size_t useful = body.size() / kBodyBytesPerHelper;
  const unsigned helper_count = static_cast<unsigned>(std::min<std::size_t>(threads - 1, useful));
  std::vector<std::jthread> helpers;
  // Declared after the helpers so that it runs first: whatever ends the read (an exception
  // included), the helpers are told to stop before they are joined.
  struct StopHelpers {
    const decltype(finish)& f;
    bool armed = true;
    ~StopHelpers() {
      if (armed) f(true);
    }
  } stop{finish};
  for (unsigned t = 0; t < helper_count; ++t) {
    try {
      // A helper's stack held what the trial openings derived from the secret key, and glibc
      // keeps the stacks of ended threads for the next ones.
      helpers.emplace_back([&worker] {
        worker();
        wipe_stack();
      });
    } catch (const std::system_error&) {
      break;  // fewer helpers: the calling thread does the rest
    }
  }

  std::unordered_set<std::string> key_image_digests;
  std::vector<HtlcInputImage> htlc_inputs;
  const auto keep_spends = [&](const TransactionSpends& spends) {
    for (const std::string& image : spends.key_images) {
      const auto digest = crypto::blake3(image);
      key_image_digests.emplace(reinterpret_cast<const char*>(digest.data()), digest.size());
    }
    const auto* claim = std::get_if<tx_type::HTLCClaim>(&spends.tx_type);
    const auto* refund = std::get_if<tx_type::HTLCRefund>(&spends.tx_type);
    if (claim == nullptr && refund == nullptr) return;
    for (const std::string& image : spends.key_images)
      htlc_inputs.push_back(HtlcInputImage{claim != nullptr, claim != nullptr ? claim->secret : refund->hash, image});
  };
  const bool read = scan_ledger_outputs_and_spends(body, &held, [&](std::string_view element,
                                                                    std::span<const OutputText> outs,
                                                                    const TransactionSpends& spends) {
    keep_spends(spends);
    elements.push_back(element);
    for (std::size_t i = 0; i < outs.size(); ++i) jobs.push(Job{elements.size() - 1, i, outs[i], std::nullopt});
    if (!outs.empty()) {
      published.store(jobs.size(), std::memory_order_release);
      published.notify_all();
    }
  });
  stop.armed = false;
  finish(!read);
  if (!read) return std::nullopt;
  worker();
  helpers.clear();  // joins

  ScannedLedger scanned;
  scanned.key_image_digests = std::move(key_image_digests);
  scanned.htlc_inputs = std::move(htlc_inputs);
  std::unordered_set<std::string> seen;
  std::size_t last_element = SIZE_MAX;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    Job& job = jobs[j];
    if (!job.result) continue;
    const std::string_view capsule = job.out.kyber_capsule;
    if (!seen.insert(capsule_identity(capsule)).second || !spent_file_can_hold(capsule)) continue;
    if (job.element != last_element) {
      // Read again in full: the same text, so the same transaction, with the outputs in the
      // order the scan numbered them.
      scanned.entries.push_back(read_ledger_element(elements[job.element], LedgerDetail::Outputs));
      last_element = job.element;
    }
    scanned.hits.push_back(ScanHit{scanned.entries.size() - 1, job.output, *job.result});
  }
  return scanned;
}

}  // namespace vorl

namespace vorl {

void mark_ledger_spends(ScannedLedger& ledger, std::string_view dilithium_secret_hex) {
  std::vector<std::uint8_t> key(dilithium3::kSecretKeyBytes);
  const bool have_key = hex_decode_into(dilithium_secret_hex, std::span(key.data(), key.size()));
  const auto listed = [&ledger](std::string_view image) {
    const auto digest = crypto::blake3(image);
    return ledger.key_image_digests.contains(std::string(reinterpret_cast<const char*>(digest.data()), digest.size()));
  };
  for (ScanHit& hit : ledger.hits) {
    const std::string& capsule = ledger.entries[hit.entry].transaction->outputs[hit.output].kyber_capsule;
    bool spent = listed(ticket_key_image(capsule));
    if (!spent && have_key) spent = listed(transfer_key_image(key, capsule));
    for (std::size_t i = 0; !spent && i < ledger.htlc_inputs.size(); ++i) {
      const HtlcInputImage& in = ledger.htlc_inputs[i];
      spent = htlc_spend_key_image(in.claim ? "CLAIM_" : "REFUND_", in.middle, capsule) == in.key_image;
    }
    hit.spent_on_ledger = spent;
  }
  secure_wipe(key);
}

bool is_spent(const ScannedLedger& ledger, const ScanHit& hit, const SpentSet& spent) {
  return hit.spent_on_ledger ||
         spent.contains(ledger.entries[hit.entry].transaction->outputs[hit.output].kyber_capsule);
}

}  // namespace vorl
