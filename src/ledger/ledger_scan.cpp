#include "ledger/ledger_scan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <sys/mman.h>

#include "base/check.h"
#include "base/stack_wipe.h"
#include "crypto/blake3.h"
#include "crypto/dilithium/dilithium3.h"
#include "crypto/hex.h"
#include "crypto/sha2.h"
#include "crypto/wipe.h"
#include "ledger/key_images.h"
#include "ledger/ledger_error.h"
#include "ledger/spent_file.h"

namespace vorl::ledger {

Result<mlkem768::ExpandedSecretKey> expand_kyber_secret(std::string_view secret_hex) {
  std::vector<std::uint8_t> bytes = crypto::hex_decode_prefix(secret_hex);
  auto key =
      bytes.size() == mlkem768::kSecretKeyBytes ? mlkem768::ExpandedSecretKey::from_secret_key(bytes) : std::nullopt;
  crypto::secure_wipe(bytes);
  if (!key) return fail(LedgerError::BadOwnKyberKey);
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

bool is_contract_type(const TransactionType& type) {
  return std::holds_alternative<tx_type::HTLCLock>(type) || std::holds_alternative<tx_type::HTLCClaim>(type) ||
         std::holds_alternative<tx_type::HTLCRefund>(type);
}

LedgerEntry contract_entry(std::string_view element) {
  LedgerEntry entry = read_ledger_element(element, LedgerDetail::Full);
  if (!entry.transaction) return entry;
  for (TransactionInput& in : entry.transaction->inputs) {
    std::vector<std::string>().swap(in.pq_ring_inputs);
    std::string().swap(in.pq_ring_signature.c0);
    std::vector<std::vector<std::uint32_t>>().swap(in.pq_ring_signature.z_responses);
    std::vector<std::vector<std::uint32_t>>().swap(in.pq_ring_signature.p_keys);
  }
  std::string().swap(entry.transaction->dilithium_signature);
  return entry;
}

namespace {

void sort_unique(std::vector<ScanDigest>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Both sorted and unique: the union into `into`, sorted and unique.
void merge_sorted(std::vector<ScanDigest>& into, std::vector<ScanDigest>&& more) {
  const auto middle = static_cast<std::ptrdiff_t>(into.size());
  into.insert(into.end(), more.begin(), more.end());
  std::vector<ScanDigest>().swap(more);
  std::inplace_merge(into.begin(), into.begin() + middle, into.end());
  into.erase(std::unique(into.begin(), into.end()), into.end());
}

bool holds_digest(const std::vector<ScanDigest>& sorted, const ScanDigest& d) {
  return std::binary_search(sorted.begin(), sorted.end(), d);
}

}  // namespace

// SHA-256, which OpenSSL computes with the cores' own SHA instructions where they have them (a
// refresh hashes its compared blocks twice, and with the portable BLAKE3 code that was half of
// its CPU).
ScanDigest element_digest(std::string_view element_text) {
  return crypto::sha256(std::span(reinterpret_cast<const std::uint8_t*>(element_text.data()), element_text.size()));
}

ScanDigest span_digest(std::span<const ScanDigest> element_digests) {
  crypto::Blake3Hasher h;
  for (const ScanDigest& d : element_digests) h.update(d);
  ScanDigest out{};
  h.finalize(out);
  return out;
}

bool same_resume_point(const ScanResume& a, const ScanResume& b) {
  return a.last_height == b.last_height && a.window_from == b.window_from && a.window_elements == b.window_elements &&
         a.window_digest == b.window_digest && a.prefix_elements == b.prefix_elements;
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
// stays where it is and no count has to be guessed from the body beforehand. Jobs are built in
// place.
template <typename T>
class SegmentedJobs {
 public:
  T& operator[](std::size_t i) {
    const auto [k, offset] = locate(i);
    return segments_[k][offset];
  }

  T& add() {
    const auto [k, offset] = locate(size_);
    if (!segments_[k]) segments_[k] = std::make_unique<T[]>(kFirst << k);
    ++size_;
    return segments_[k][offset];
  }

  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  static constexpr std::size_t kFirst = 256;

  // Segment k covers the indices i with i / kFirst + 1 in [2^k, 2^(k+1)).
  static std::pair<std::size_t, std::size_t> locate(std::size_t i) {
    const std::size_t k = static_cast<std::size_t>(std::bit_width(i / kFirst + 1)) - 1;
    return {k, i - kFirst * ((std::size_t{1} << k) - 1)};
  }

  std::array<std::unique_ptr<T[]>, 48> segments_;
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
  SegmentedJobs<Job> jobs;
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

  std::vector<ScanDigest> key_image_digests;
  std::vector<HtlcInputImage> htlc_inputs;
  std::vector<LedgerEntry> contracts;
  const auto keep_spends = [&](std::string_view element, const TransactionSpends& spends) {
    if (is_contract_type(spends.tx_type)) contracts.push_back(contract_entry(element));
    for (const std::string& image : spends.key_images) key_image_digests.push_back(crypto::blake3(image));
    const auto* claim = std::get_if<tx_type::HTLCClaim>(&spends.tx_type);
    const auto* refund = std::get_if<tx_type::HTLCRefund>(&spends.tx_type);
    if (claim == nullptr && refund == nullptr) return;
    for (const std::string& image : spends.key_images)
      htlc_inputs.push_back(HtlcInputImage{claim != nullptr, claim != nullptr ? claim->secret : refund->hash, image});
  };
  const bool read = scan_ledger_outputs_and_spends(
      body, &held, [&](std::string_view element, std::span<const OutputText> outs, const TransactionSpends& spends) {
        keep_spends(element, spends);
        elements.push_back(element);
        for (std::size_t i = 0; i < outs.size(); ++i) jobs.add() = Job{elements.size() - 1, i, outs[i], std::nullopt};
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
  sort_unique(key_image_digests);
  scanned.key_image_digests = std::move(key_image_digests);
  scanned.htlc_inputs = std::move(htlc_inputs);
  scanned.contracts = std::move(contracts);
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

}  // namespace vorl::ledger

namespace vorl::ledger {

void mark_ledger_spends(ScannedLedger& ledger, std::string_view dilithium_secret_hex) {
  std::vector<std::uint8_t> key(dilithium3::kSecretKeyBytes);
  const bool have_key = crypto::hex_decode_into(dilithium_secret_hex, std::span(key.data(), key.size()));
  const auto listed = [&ledger](std::string_view image) {
    return holds_digest(ledger.key_image_digests, crypto::blake3(image));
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
  crypto::secure_wipe(key);
}

bool is_spent(const ScannedLedger& ledger, const ScanHit& hit, const SpentSet& spent) {
  return hit.spent_on_ledger ||
         spent.contains(ledger.entries[hit.entry].transaction->outputs[hit.output].kyber_capsule);
}

}  // namespace vorl::ledger

namespace vorl::ledger {
namespace {

// One output to open, as the streamed scan publishes it; `done` is set once `result` is final.
struct StreamJob {
  std::size_t element = 0;  // index among the elements holding a readable transaction
  std::size_t output = 0;
  std::string_view element_text;
  OutputText out;
  std::optional<OwnedMatch> result;
  std::atomic<bool> done{false};
};

// The jobs of the streamed scan by index, in the order published, in segments held in a ring:
// a segment's slot takes later jobs once every job in it has been let go, so the store holds the
// jobs in flight, never one per output of the list. Workers reach a job only between its
// publication and its `done`; the reader lets jobs go only once they are done.
// The ring's shape: 2^10 jobs a segment, 2048 segments (tests make it small, to go round it).
std::atomic<unsigned> job_segment_shift{10};
std::atomic<std::size_t> job_ring_slots{2048};

class JobRing {
 public:
  JobRing() : shift_(job_segment_shift.load()), slots_(job_ring_slots.load()) {}

  StreamJob& operator[](std::size_t i) { return slots_[(i >> shift_) % slots_.size()][i & mask()]; }

  // The next job, its fields as a fresh one's.
  StreamJob& add() {
    const std::size_t offset = size_ & mask();
    std::unique_ptr<StreamJob[]>& slot = slots_[(size_ >> shift_) % slots_.size()];
    if (offset == 0) {
      // The reader keeps in_flight() far below the ring's size (max_in_flight()).
      VORL_ASSERT(!slot && in_flight() + segment() <= capacity());
      if (spare_.empty()) {
        slot = std::make_unique<StreamJob[]>(segment());
      } else {
        slot = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    StreamJob& job = slot[offset];
    ++size_;
    job.result.reset();
    job.done.store(false, std::memory_order_relaxed);  // published with the job
    return job;
  }

  // Lets go of the jobs below `end`: the segments they fill take later jobs.
  void release_below(std::size_t end) {
    while ((released_ + 1) * segment() <= end) {
      std::unique_ptr<StreamJob[]>& slot = slots_[released_ % slots_.size()];
      if (spare_.size() < kSpareSegments) spare_.push_back(std::move(slot));
      else slot.reset();
      ++released_;
    }
  }

  [[nodiscard]] std::size_t size() const { return size_; }
  // Jobs added and not yet let go (whole segments are let go).
  [[nodiscard]] std::size_t in_flight() const { return size_ - released_ * segment(); }
  // Jobs in flight beyond which the reader opens outputs itself instead of reading on (besides
  // kStreamLiveBytes): an eighth of the ring, which leaves room for the outputs of one element
  // of kMaxLedgerEntryBytes besides.
  [[nodiscard]] std::size_t max_in_flight() const { return capacity() / 8; }

 private:
  static constexpr std::size_t kSpareSegments = 4;
  [[nodiscard]] std::size_t segment() const { return std::size_t{1} << shift_; }
  [[nodiscard]] std::size_t mask() const { return segment() - 1; }
  [[nodiscard]] std::size_t capacity() const { return segment() * slots_.size(); }

  unsigned shift_;
  std::vector<std::unique_ptr<StreamJob[]>> slots_;
  std::vector<std::unique_ptr<StreamJob[]>> spare_;
  std::size_t size_ = 0;
  std::size_t released_ = 0;  // segments let go
};

// An output of ours as the openings found it, kept once its job is let go.
struct StreamHit {
  std::size_t element = 0;
  std::size_t output = 0;
  OwnedMatch match;
};

// Element texts are kept in blocks of about this much, each let go at once when every output
// in it has been opened.
constexpr std::size_t kStreamBlockBytes = 2u * 1024 * 1024;

// Memory mapped for the scan alone and given back to the system when let go. The list's text
// arrives on whichever runtime thread resumes the reading, and the allocator keeps an arena per
// thread: element texts allocated one by one across them left every arena as large as the texts
// it once held (on 15 cores, 70 MB more than on two).
class MappedText {
 public:
  explicit MappedText(std::size_t capacity) : capacity_(capacity) {
    void* p = ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
  }
  ~MappedText() {
    if (data_ != nullptr) ::munmap(data_, capacity_);
  }
  MappedText(MappedText&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)), capacity_(o.capacity_), used_(std::exchange(o.used_, 0)) {}
  MappedText& operator=(MappedText&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(capacity_, o.capacity_);
    std::swap(used_, o.used_);
    return *this;
  }

  [[nodiscard]] bool fits(std::size_t n) const { return capacity_ - used_ >= n; }
  // Copies `text` after what is held (it must fit); the copy stays where it is.
  std::string_view append(std::string_view text) {
    char* at = data_ + used_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return {at, text.size()};
  }
  [[nodiscard]] char* data() const { return data_; }
  [[nodiscard]] std::size_t used() const { return used_; }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  void set_used(std::size_t n) { used_ = n; }

 private:
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

// The texts of the elements of the last few heights, oldest first, in one mapping: an element
// of every height passes through it.
class RecentTexts {
 public:
  void push(std::uint64_t height, std::string_view text) {
    if (!area_ || !area_->fits(text.size())) make_room(text.size());
    const std::size_t at = area_->used();
    area_->append(text);
    items_.push_back(Item{height, at, text.size()});
  }
  void drop_below(std::uint64_t height) {
    while (!items_.empty() && items_.front().height < height) items_.pop_front();
  }
  [[nodiscard]] bool empty() const { return items_.empty(); }
  [[nodiscard]] std::size_t size() const { return items_.size(); }
  [[nodiscard]] std::uint64_t first_height() const { return items_.front().height; }
  template <typename F>
  void each(F&& f) const {
    for (const Item& i : items_) f(std::string_view(area_->data() + i.at, i.size));
  }

 private:
  struct Item {
    std::uint64_t height;
    std::size_t at;
    std::size_t size;
  };

  // Moves what is still held to the start, in a larger mapping when it would not leave room.
  void make_room(std::size_t more) {
    const std::size_t from = items_.empty() ? (area_ ? area_->used() : 0) : items_.front().at;
    const std::size_t held = area_ ? area_->used() - from : 0;
    if (!area_ || area_->capacity() < 2 * (held + more)) {
      MappedText bigger(std::max<std::size_t>(4 * (held + more), kStreamBlockBytes));
      if (area_) bigger.append(std::string_view(area_->data() + from, held));
      area_ = std::move(bigger);
    } else {
      std::memmove(area_->data(), area_->data() + from, held);
      area_->set_used(held);
    }
    for (Item& i : items_) i.at -= from;
  }

  std::optional<MappedText> area_;
  std::deque<Item> items_;
};
// The element texts waiting for their openings, at most: beyond it the reader opens outputs
// itself instead of reading on.
constexpr std::size_t kStreamLiveBytes = 32u * 1024 * 1024;

}  // namespace

struct LedgerStreamScan::State {
  State(const mlkem768::ExpandedSecretKey& k, std::string_view own_hex, unsigned n, ScanResume* r)
      : key(k), own(own_hex), threads(n == 0 ? default_scan_threads() : n), resume(r) {
    if (resume != nullptr) {
      spans = resume->spans;
      open_digests = resume->open_digests;
      if (!spans.empty()) audit = &resume->spans[resume->audit_next % spans.size()];
    }
  }
  ~State() { stop_helpers(true); }

  const mlkem768::ExpandedSecretKey& key;
  std::string own;
  unsigned threads;

  LedgerListCutter cutter;
  std::uint64_t floor_height = 0;  // skip_below's
  bool failed = false;
  bool too_large = false;
  std::size_t fed = 0;
  std::size_t elements = 0;  // every element of the list
  std::size_t readable = 0;  // those holding a readable transaction

  struct Block {
    explicit Block(MappedText area) : texts(std::move(area)) {}
    MappedText texts;  // the texts of its elements holding outputs
    std::deque<std::string> held;
    std::size_t bytes = 0;
    std::size_t first_job = 0;
    std::size_t end_job = 0;
    std::size_t checked = 0;  // jobs known done, from first_job
    bool closed = false;
  };
  std::deque<Block> blocks;  // those not yet let go
  // Mappings of blocks let go, used again: a fresh mapping costs a page fault per page.
  std::vector<MappedText> spare;
  static constexpr std::size_t kBlockArea = kStreamBlockBytes + kStreamBlockBytes / 4;
  static constexpr std::size_t kSpareBlocks = kStreamLiveBytes / kStreamBlockBytes + 2;
  std::size_t live_bytes = 0;
  // Element index -> the element read in full, for those holding a hit: read as soon as its
  // block's openings are done, so that of a hit's element (a spent coin's ring is most of it)
  // only what the callers read is held.
  std::unordered_map<std::size_t, LedgerEntry> kept;

  JobRing jobs;
  std::vector<StreamHit> found;  // in ledger order, from the jobs let go
  static constexpr std::uint64_t kDone = std::uint64_t{1} << 63;
  std::atomic<std::uint64_t> published{0};
  std::atomic<std::size_t> next{0};
  std::atomic<bool> abandoned{false};
  std::vector<std::jthread> helpers;
  std::size_t announced = 0;  // jobs published so far
  bool finished = false;

  std::vector<OutputText> outputs;
  TransactionSpends spends;
  std::vector<ScanDigest> key_image_digests;  // unsorted until finish()
  std::vector<HtlcInputImage> htlc_inputs;
  std::vector<LedgerEntry> contracts;

  // Going on from an earlier scan.
  ScanResume* resume = nullptr;
  bool past_resume = false;   // an element above resume->last_height was read
  bool mismatch = false;
  std::uint64_t old_elements = 0;  // elements at or below resume->last_height
  std::uint64_t old_window = 0;
  crypto::Blake3Hasher old_digest;
  // The heights seen, for the next resume point: whether they never went down, and the texts of
  // the elements of the last kResumeWindowBlocks heights.
  bool ordered = true;
  bool any_height = false;
  std::uint64_t top_height = 0;
  // The texts themselves, hashed only at the end: hashing every element of a long list cost
  // more than the scan's openings.
  RecentTexts recent;
  std::optional<ScanResume> next_resume;
  // The runs of every element read, for the next resume point (the earlier scan's, and what is
  // new added), and the earlier run compared again.
  std::vector<ScanSpan> spans;
  std::vector<ScanDigest> open_digests;
  const ScanSpan* audit = nullptr;
  std::uint64_t audit_elements = 0;
  crypto::Blake3Hasher audit_digest;
  bool audit_compared = false;

  void note_span(std::uint64_t height, const ScanDigest& d) {
    if (spans.empty() || (spans.back().elements >= kSpanElements && height > spans.back().to_height)) {
      if (!spans.empty()) spans.back().digest = span_digest(open_digests);
      spans.push_back(ScanSpan{height, height, 0, {}});
      open_digests.clear();
    }
    spans.back().to_height = std::max(spans.back().to_height, height);
    ++spans.back().elements;
    open_digests.push_back(d);
  }

  // Compares what was read of the earlier scan's elements with it, once they are all read.
  bool check_resume() {
    past_resume = true;
    std::array<std::uint8_t, 32> d{};
    old_digest.finalize(d);
    // The node's list as far as the kept one, the same in its top blocks, and either whole or
    // only from those blocks on (a node that knows from_height), nothing between.
    const bool whole = old_elements == resume->prefix_elements;
    bool same = any_height && top_height >= resume->last_height && old_window == resume->window_elements &&
                d == resume->window_digest && (whole || old_elements == resume->window_elements);
    if (same && whole && audit != nullptr) {
      // The whole list came: the run due is compared here, not asked for again.
      ScanDigest a{};
      audit_digest.finalize(a);
      same = audit_elements == audit->elements && a == audit->digest;
      audit_compared = true;
    }
    if (!same) mismatch = true;
    return same;
  }

  // Keeps the element's digest for the next resume point; false when the list's heights go down.
  void note_height(std::uint64_t height, std::string_view text) {
    if (any_height && height < top_height) ordered = false;
    if (!ordered) return;
    any_height = true;
    top_height = height;
    // Below the earlier scan's last blocks nothing can be among the list's last blocks.
    if (resume != nullptr && height + (kResumeWindowBlocks - 1) < resume->last_height) return;
    const std::uint64_t from = height >= kResumeWindowBlocks - 1 ? height - (kResumeWindowBlocks - 1) : 0;
    recent.drop_below(from);
    recent.push(height, text);
  }

  // Opens one batch of published jobs; false when none was available. With `wait`, waits for
  // a group (or the end) and returns false only once no more jobs will come.
  bool run_batch(bool wait) {
    for (;;) {
      if (abandoned.load(std::memory_order_relaxed)) return false;
      const std::uint64_t state = published.load(std::memory_order_acquire);
      const std::size_t available = static_cast<std::size_t>(state & ~kDone);
      std::size_t begin = next.load(std::memory_order_relaxed);
      if (begin >= available || (wait && available - begin < kGroup && !(state & kDone))) {
        if (!wait || (state & kDone)) return false;
        published.wait(state, std::memory_order_acquire);
        continue;
      }
      const std::size_t end = std::min(available, begin + kBatch);
      if (!next.compare_exchange_weak(begin, end, std::memory_order_relaxed)) continue;
      std::array<OutputText, kBatch> outs;
      std::array<std::optional<OwnedMatch>, kBatch> results;
      const std::size_t n = end - begin;
      for (std::size_t j = 0; j < n; ++j) outs[j] = jobs[begin + j].out;
      recognise_outputs(std::span(outs).first(n), key, own, true, std::span(results).first(n));
      for (std::size_t j = 0; j < n; ++j) {
        jobs[begin + j].result = results[j];
        jobs[begin + j].done.store(true, std::memory_order_release);
      }
      return true;
    }
  }

  void publish(bool done) {
    published.store(jobs.size() | (done ? kDone : 0), std::memory_order_release);
    published.notify_all();
  }

  void stop_helpers(bool abandon) {
    if (helpers.empty()) return;
    if (abandon) abandoned.store(true, std::memory_order_relaxed);
    publish(true);
    helpers.clear();  // joins
  }

  void start_helpers() {
    while (helpers.size() + 1 < threads && fed / kBodyBytesPerHelper > helpers.size()) {
      try {
        helpers.emplace_back([this] {
          while (run_batch(true)) {
          }
          wipe_stack();
        });
      } catch (const std::system_error&) {
        threads = static_cast<unsigned>(helpers.size() + 1);  // fewer helpers: the reader does the rest
      }
    }
  }

  // The open block, with room for `bytes` more.
  Block& open_block(std::size_t bytes) {
    if (!blocks.empty() && !blocks.back().closed && !blocks.back().texts.fits(bytes)) close_block(blocks.back());
    if (blocks.empty() || blocks.back().closed) {
      // Room for a block's worth and one more element of the usual size.
      if (bytes <= kBlockArea && !spare.empty()) {
        blocks.emplace_back(std::move(spare.back()));
        spare.pop_back();
      } else {
        blocks.emplace_back(MappedText(std::max(kBlockArea, bytes)));
      }
      blocks.back().first_job = jobs.size();
    }
    return blocks.back();
  }

  void close_block(Block& b) {
    b.closed = true;
    b.end_job = jobs.size();
    b.checked = b.first_job;
  }

  // Lets go of every closed block whose outputs have all been opened, oldest first, keeping
  // the texts of the elements that hold a hit.
  void release_done_blocks() {
    while (!blocks.empty() && blocks.front().closed) {
      Block& b = blocks.front();
      while (b.checked < b.end_job && jobs[b.checked].done.load(std::memory_order_acquire)) ++b.checked;
      if (b.checked < b.end_job) return;
      for (std::size_t j = b.first_job; j < b.end_job; ++j) {
        StreamJob& job = jobs[j];
        if (job.result) {
          if (!kept.contains(job.element))
            kept.emplace(job.element, read_ledger_element(job.element_text, LedgerDetail::Outputs));
          found.push_back(StreamHit{job.element, job.output, *job.result});
        }
        job.element_text = {};
        job.out = {};
      }
      jobs.release_below(b.end_job);
      live_bytes -= b.bytes;
      if (b.texts.capacity() == kBlockArea && spare.size() < kSpareBlocks) {
        b.texts.set_used(0);
        spare.push_back(std::move(b.texts));
      }
      blocks.pop_front();
    }
  }

  void keep_spends(std::string_view element_text) {
    if (is_contract_type(spends.tx_type)) contracts.push_back(contract_entry(element_text));
    for (const std::string& image : spends.key_images) key_image_digests.push_back(crypto::blake3(image));
    const auto* claim = std::get_if<tx_type::HTLCClaim>(&spends.tx_type);
    const auto* refund = std::get_if<tx_type::HTLCRefund>(&spends.tx_type);
    if (claim == nullptr && refund == nullptr) return;
    for (const std::string& image : spends.key_images)
      htlc_inputs.push_back(HtlcInputImage{claim != nullptr, claim != nullptr ? claim->secret : refund->hash, image});
  }

  // One whole element of the list, viewed where the cutter found it (valid during the call):
  // what must outlive the call (an element whose outputs are still to be opened, one of the
  // compared blocks) is copied into the scan's own mappings.
  bool take_element(std::string_view text) {
    ++elements;
    Block& b = open_block(text.size());
    bool holds_transaction = false;
    std::uint64_t height = 0;
    if (resume != nullptr && !past_resume) {
      // Most of what is fed is read before: its height alone tells.
      if (!ledger_element_height(text, &height)) return false;
      if (height > resume->last_height &&
          !scan_ledger_element(text, &b.held, &outputs, &spends, &holds_transaction, &height)) {
        return false;
      }
    } else if (!scan_ledger_element(text, &b.held, &outputs, &spends, &holds_transaction, &height)) {
      return false;
    }
    if (height < floor_height) {
      --elements;
      return true;
    }
    note_height(height, text);
    if (resume != nullptr) {
      if (height <= resume->last_height) {
        // Read before: compared, not opened again.
        if (past_resume) {
          mismatch = true;
          return false;
        }
        ++old_elements;
        const bool in_window = height >= resume->window_from;
        const bool in_run = audit != nullptr && height >= audit->from_height && height <= audit->to_height;
        if (in_window || in_run) {
          const ScanDigest d = element_digest(text);
          if (in_window) {
            ++old_window;
            old_digest.update(d);
          }
          if (in_run) {
            ++audit_elements;
            audit_digest.update(d);
          }
        }
        return true;
      }
      if (!past_resume && !check_resume()) return false;
    }
    if (ordered) note_span(height, element_digest(text));
    if (!holds_transaction || outputs.empty()) {
      if (holds_transaction) {
        keep_spends(text);
        ++readable;
      }
      return true;
    }
    keep_spends(text);
    // Kept in the block until its outputs are opened; the outputs' texts are views of the
    // element's (or of `held`, for texts with escapes).
    const auto was = reinterpret_cast<std::uintptr_t>(text.data());
    text = b.texts.append(text);
    const auto moved = [&](std::string_view v) {
      const auto p = reinterpret_cast<std::uintptr_t>(v.data());
      return p >= was && p - was + v.size() <= text.size() ? std::string_view(text.data() + (p - was), v.size()) : v;
    };
    for (OutputText& o : outputs) {
      o.stealth_address = moved(o.stealth_address);
      o.kyber_capsule = moved(o.kyber_capsule);
      o.aes_vault = moved(o.aes_vault);
    }
    const std::size_t element = readable++;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      StreamJob& job = jobs.add();
      job.element = element;
      job.output = i;
      job.element_text = text;
      job.out = outputs[i];
    }
    // Told in batches: waking the helpers for every element costs more than the openings.
    if (jobs.size() - announced >= kBatch) {
      publish(false);
      announced = jobs.size();
    }
    b.bytes += text.size();
    live_bytes += text.size();
    if (b.bytes >= kStreamBlockBytes) close_block(b);
    start_helpers();
    if (live_bytes > kStreamLiveBytes || jobs.in_flight() > jobs.max_in_flight()) {
      if (!blocks.back().closed) close_block(blocks.back());
      publish(false);
      announced = jobs.size();
      for (;;) {
        release_done_blocks();
        // (Jobs are let go by whole segments: with every block let go, what is left is less.)
        if (live_bytes <= kStreamLiveBytes / 2 && (jobs.in_flight() <= jobs.max_in_flight() / 2 || blocks.empty()))
          break;
        // Nothing left to take: the helpers hold the last batches; a short sleep, not a spin.
        if (!run_batch(false)) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    return true;
  }

  bool fail() {
    failed = true;
    stop_helpers(true);
    return false;
  }

  bool feed(std::string_view t) {
    fed += t.size();
    if (failed) return false;
    if (!cutter.feed(t, [this](std::string_view element) { return take_element(element); })) {
      too_large = cutter.too_large();
      return fail();
    }
    return true;
  }
};

LedgerStreamScan::LedgerStreamScan(const mlkem768::ExpandedSecretKey& key, std::string_view own_public_hex,
                                   unsigned threads, ScanResume* resume)
    : s_(std::make_unique<State>(key, own_public_hex, threads, resume)) {}

LedgerStreamScan::~LedgerStreamScan() = default;

void LedgerStreamScan::skip_below(std::uint64_t height) { s_->floor_height = height; }

bool LedgerStreamScan::feed(std::string_view text) { return s_->feed(text); }

std::optional<ScannedLedger> LedgerStreamScan::finish() {
  State& s = *s_;
  if (s.failed || !s.cutter.complete() || (s.resume != nullptr && !s.past_resume && !s.check_resume())) {
    s.fail();
    return std::nullopt;
  }
  s.publish(true);
  while (s.run_batch(true)) {
  }
  s.stop_helpers(false);
  if (!s.blocks.empty() && !s.blocks.back().closed) s.close_block(s.blocks.back());
  s.release_done_blocks();

  ScannedLedger scanned;
  std::vector<ScanDigest> seen;  // sorted: the earlier scan's
  sort_unique(s.key_image_digests);
  if (s.resume != nullptr) {
    // Taken, not copied.
    scanned = std::move(s.resume->ledger);
    seen = std::move(s.resume->seen);
    merge_sorted(scanned.key_image_digests, std::move(s.key_image_digests));
    scanned.htlc_inputs.insert(scanned.htlc_inputs.end(), std::make_move_iterator(s.htlc_inputs.begin()),
                               std::make_move_iterator(s.htlc_inputs.end()));
    scanned.contracts.insert(scanned.contracts.end(), std::make_move_iterator(s.contracts.begin()),
                             std::make_move_iterator(s.contracts.end()));
  } else {
    scanned.key_image_digests = std::move(s.key_image_digests);
    scanned.htlc_inputs = std::move(s.htlc_inputs);
    scanned.contracts = std::move(s.contracts);
  }
  std::vector<ScanDigest> seen_now;  // this scan's, in ledger order
  std::unordered_set<std::string> seen_here;
  std::size_t last_element = SIZE_MAX;
  LedgerEntry* entry = nullptr;  // the element of the hits being looked at
  bool pushed = false;
  for (const StreamHit& job : s.found) {
    if (job.element != last_element) {
      entry = &s.kept.at(job.element);
      last_element = job.element;
      pushed = false;
    }
    const std::string& capsule = entry->transaction->outputs[job.output].kyber_capsule;
    std::string identity = capsule_identity(capsule);
    const ScanDigest digest = crypto::blake3(identity);
    if (holds_digest(seen, digest) || !seen_here.insert(std::move(identity)).second) continue;
    seen_now.push_back(digest);
    if (!spent_file_can_hold(capsule)) continue;
    if (!pushed) {
      scanned.entries.push_back(std::move(*entry));
      entry = &scanned.entries.back();
      pushed = true;
    }
    scanned.hits.push_back(ScanHit{scanned.entries.size() - 1, job.output, job.match});
  }
  s.kept.clear();
  sort_unique(seen_now);
  merge_sorted(seen, std::move(seen_now));
  s.finished = true;
  if (s.ordered && s.any_height && (s.resume == nullptr || s.resume->last_height <= s.top_height)) {
    ScanResume next;
    next.last_height = s.top_height;
    next.window_from = s.recent.first_height();
    next.window_elements = s.recent.size();
    crypto::Blake3Hasher h;
    s.recent.each([&h](std::string_view text) { h.update(element_digest(text)); });
    h.finalize(next.window_digest);
    next.prefix_elements = (s.resume != nullptr ? s.resume->prefix_elements - s.old_elements : 0) + s.elements;
    if (!s.spans.empty()) s.spans.back().digest = span_digest(s.open_digests);
    next.spans = std::move(s.spans);
    next.open_digests = std::move(s.open_digests);
    next.audit_next = s.resume != nullptr ? s.resume->audit_next + 1 : 0;
    next.seen = std::move(seen);
    s.next_resume = std::move(next);
  }
  return scanned;
}

std::optional<ScanResume> LedgerStreamScan::take_resume() { return std::exchange(s_->next_resume, std::nullopt); }
bool LedgerStreamScan::resume_mismatch() const { return s_->mismatch; }
const ScanSpan* LedgerStreamScan::audited_run() const { return s_->audit; }
bool LedgerStreamScan::run_compared() const { return s_->audit_compared; }
bool LedgerStreamScan::entry_too_large() const { return s_->too_large; }
std::size_t LedgerStreamScan::elements_read() const { return s_->elements; }
std::size_t LedgerStreamScan::bytes_fed() const { return s_->fed; }

namespace testing {
void set_stream_job_ring(unsigned segment_shift, std::size_t slots) {
  job_segment_shift.store(segment_shift);
  job_ring_slots.store(slots);
}
void reset_stream_job_ring() { set_stream_job_ring(10, 2048); }
}  // namespace testing

}  // namespace vorl::ledger
