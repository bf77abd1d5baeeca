#include "ledger/network_queries.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/config.h"
#include "base/json_reader.h"
#include "base/log.h"
#include "base/mutex.h"
#include "crypto/blake3.h"
#include "ledger/ledger_error.h"
#include "ledger/scan_file.h"
#include "node/network_monitor.h"
#include "node/tor_fetch.h"

namespace vorl::ledger {

asio::awaitable<Result<Json>> get_network_info() {
  auto body = co_await node::tor_fetch("GET", "/info");
  if (!body) co_return fail(body.error());
  auto sorted = json_reader::parse(*body);
  if (!sorted) {
    log_line("❌ [JSON ERROR INFO] " + sorted.error().text() + " | Data: " + escape_for_log(*body));
    co_return fail(std::move(sorted.error()));
  }
  // The plain json type keeps object members sorted by name: that is the order the page
  // receives. Re-reading the sorted text into the ordered type keeps it (the node's strings
  // are already UTF-8, the body having been read as such).
  auto ordered = json_reader::parse_ordered(sorted->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!ordered) co_return fail(std::move(ordered.error()));
  co_return std::move(*ordered);
}

asio::awaitable<Result<std::uint64_t>> get_total_supply() {
  auto body = co_await node::tor_fetch("GET", "/supply");
  if (!body) co_return fail(body.error());
  const auto value = json_reader::parse(*body);
  co_return value && value->is_number_unsigned() ? value->get<std::uint64_t>() : 0;
}

asio::awaitable<Result<std::uint64_t>> get_current_block_height() {
  auto body = co_await node::tor_fetch("GET", "/info");
  if (!body) co_return fail(body.error());
  if (!json_reader::parse(*body)) co_return fail(LedgerError::UnreadableHeight);
  co_return node::blocks_in_info(*body).value_or(0);
}

namespace {
std::atomic<std::chrono::milliseconds::rep> start_height_wait_ms{
    std::chrono::duration_cast<std::chrono::milliseconds>(kStartHeightWait).count()};
}  // namespace

namespace {

// On `strand`: the height, or 0 once the wait is over. The request is not cancelled (the
// exchange ends by its own rules, its answer then unused): only the creation stops waiting.
asio::awaitable<std::uint64_t> height_within_wait(asio::strand<asio::any_io_executor> strand) {
  struct Wait {
    explicit Wait(const asio::strand<asio::any_io_executor>& s) : timer(s) {}
    asio::steady_timer timer;
    std::optional<std::uint64_t> height;
  };
  auto wait = std::make_shared<Wait>(strand);
  wait->timer.expires_after(std::chrono::milliseconds(start_height_wait_ms.load()));
  asio::co_spawn(
      strand,
      [wait]() -> asio::awaitable<void> {
        const auto height = co_await get_current_block_height();
        wait->height = height ? *height : 0;
        wait->timer.cancel();
      },
      asio::detached);
  std::error_code cancelled;  // the answer came first
  co_await wait->timer.async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
  co_return wait->height.value_or(0);
}

}  // namespace

asio::awaitable<std::uint64_t> start_height_for_new_wallet() {
  // The timer and the request share a strand: the runtime has several threads.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  co_return co_await asio::co_spawn(strand, height_within_wait(strand), asio::use_awaitable);
}

namespace testing {
void set_start_height_wait(std::chrono::milliseconds wait) { start_height_wait_ms.store(wait.count()); }
}  // namespace testing

asio::awaitable<Result<std::uint64_t>> height_for_maturity() {
  auto height = co_await get_current_block_height();
  if (!height && height.error().is(LedgerError::UnreadableHeight)) co_return 0;
  co_return height;
}

namespace {

Mutex& progress_mutex() {
  static auto* m = new Mutex();
  return *m;
}
EventSink& progress_sink() VORL_REQUIRES(progress_mutex()) {
  static auto* s = new EventSink();
  return *s;
}
std::atomic<std::chrono::milliseconds::rep> progress_interval_ms{250};

// Tells the page how far the list's reading has come, no more often than the interval.
class ScanProgress {
 public:
  ScanProgress() : started_(std::chrono::steady_clock::now()), last_(started_) {}
  void received(std::size_t bytes, std::optional<std::size_t> total) {
    bytes_ = bytes;
    total_ = total;
  }
  void maybe_emit(std::size_t entries) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(progress_interval_ms.load())) return;
    last_ = now;
    emit(entries, false);
  }
  void emit(std::size_t entries, bool done) const {
    EventSink sink;
    {
      MutexLock l(progress_mutex());
      sink = progress_sink();
    }
    if (!sink) return;
    Json payload = Json::object();
    payload["entries"] = entries;
    payload["bytes"] = bytes_;
    payload["total_bytes"] = total_ ? Json(*total_) : Json(nullptr);
    payload["seconds_left"] = nullptr;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    if (total_ && !done && bytes_ > 0 && elapsed > 0 && *total_ >= bytes_) {
      const double rate = static_cast<double>(bytes_) / elapsed;
      payload["seconds_left"] = static_cast<std::uint64_t>(static_cast<double>(*total_ - bytes_) / rate + 0.5);
    } else if (done) {
      payload["seconds_left"] = 0;
    }
    payload["done"] = done;
    try {
      sink(kScanProgressEvent, payload);
    } catch (...) {
      // The page's trouble is not the scan's.
    }
  }

 private:
  std::chrono::steady_clock::time_point started_, last_;
  std::size_t bytes_ = 0;
  std::optional<std::size_t> total_;
};

}  // namespace

void set_scan_progress_sink(EventSink sink) {
  MutexLock l(progress_mutex());
  progress_sink() = std::move(sink);
}

namespace testing {
void set_scan_progress_interval(std::chrono::milliseconds interval) { progress_interval_ms.store(interval.count()); }
}  // namespace testing

namespace {

// How much more of an answer that declared its length is read once its list is known to be
// unreadable: enough to tell a cut answer ("réponse coupée", the exchange's own text, as a
// whole-answer reader reports it) from a whole one in most cases, little enough that a large
// broken answer is let go at once.
constexpr std::size_t kDrainAfterUnreadable = 1024 * 1024;

// The list's verdict on each piece of the body, held back a little when the answer declared a
// length (see kDrainAfterUnreadable).
class ListVerdict {
 public:
  void received(std::size_t bytes, std::optional<std::size_t> total) {
    bytes_ = bytes;
    total_ = total;
  }
  Status take(std::string_view text, const std::function<Status(std::string_view)>& feed) {
    if (failure_) return drain();
    Status st = feed(text);
    if (st) return st;
    failure_ = std::move(st.error());
    drained_from_ = bytes_;
    return drain();
  }
  // The list's failure, once the exchange ended well.
  [[nodiscard]] bool failed() const { return failure_.has_value(); }
  [[nodiscard]] Error failure() const { return failure_.value_or(Error(std::string())); }

 private:
  Status drain() const {
    // Without a declared length nothing can be cut: stop at once.
    if (!total_ || bytes_ >= *total_ || bytes_ - drained_from_ >= kDrainAfterUnreadable) return fail(*failure_);
    return Status{};
  }
  std::size_t bytes_ = 0;
  std::optional<std::size_t> total_;
  std::optional<Error> failure_;
  std::size_t drained_from_ = 0;
};

struct StreamedScan {
  Result<ScannedLedger> ledger;
  std::optional<ScanResume> next;
  bool mismatch = false;
  // The node answered, but not the list (another status, no header block, a body that is not
  // a JSON array): with "?from_height=", a node that does not know the query.
  bool refused = false;
  // The earlier run this scan left to compare (the list came from the window on).
  std::optional<ScanSpan> run_to_compare;
};

// One reading of the list, whole or from `resume`'s window on; `ask_from` false asks for the
// whole list whatever the resume point or start height (for a node that refuses the query).
asio::awaitable<StreamedScan> stream_scan(const mlkem768::ExpandedSecretKey& key, std::string_view own_public_hex,
                                          ScanResume* resume, std::uint64_t start_height, bool ask_from) {
  // Read as it arrives: the list's text is let go while the rest is still coming.
  LedgerStreamScan scan(key, own_public_hex, 0, resume);
  scan.skip_below(start_height);
  ScanProgress progress;
  std::string path = "/all_transactions";
  const std::uint64_t from = resume != nullptr ? std::max(resume->window_from, start_height) : start_height;
  if (ask_from && (resume != nullptr || from > 0)) path += "?from_height=" + std::to_string(from);
  ListVerdict verdict;
  StreamedScan out{fail(std::string()), std::nullopt, false};
  auto read = co_await node::tor_fetch_stream(
      "GET", std::move(path),
      [&](std::string_view text) -> Status {
        return verdict.take(text, [&](std::string_view piece) -> Status {
          if (scan.feed(piece)) {
            progress.maybe_emit(scan.elements_read());
            return Status{};
          }
          return fail(scan.entry_too_large() ? LedgerError::EntryTooLarge : LedgerError::UnreadableList);
        });
      },
      [&](std::size_t bytes, std::optional<std::size_t> total) {
        progress.received(bytes, total);
        verdict.received(bytes, total);
      },
      [&] { out.refused = true; });
  if (read && verdict.failed()) read = fail(verdict.failure());
  if (!read) {
    out.mismatch = scan.resume_mismatch();
    if (read.error().is(LedgerError::UnreadableList) && !out.mismatch) out.refused = true;
    out.ledger = fail(std::move(read.error()));
    co_return out;
  }
  auto scanned = scan.finish();
  progress.emit(scan.elements_read(), true);
  out.mismatch = scan.resume_mismatch();
  if (!scanned) {
    if (!out.mismatch) out.refused = true;
    out.ledger = fail(LedgerError::UnreadableList);
    co_return out;
  }
  if (scan.audited_run() != nullptr && !scan.run_compared()) out.run_to_compare = *scan.audited_run();
  out.next = scan.take_resume();
  out.ledger = std::move(*scanned);
  co_return out;
}

// The list from `run`'s first height read again, up to its last one only (the answer is let go
// there): whether its elements are still those kept. nullopt when that cannot be told (the
// exchange failed, the node did not answer the query as asked): the refresh then stands on its
// top blocks alone, and the run comes round again.
asio::awaitable<std::optional<bool>> run_unchanged(const ScanSpan& run) {
  LedgerListCutter cutter;
  std::uint64_t elements = 0, last = 0;
  crypto::Blake3Hasher digest;
  bool past = false, unordered = false, unknown = false;
  auto read = co_await node::tor_fetch_stream("GET", "/all_transactions?from_height=" + std::to_string(run.from_height),
                                              [&](std::string_view text) -> Status {
                                                const bool fed = cutter.feed(text, [&](std::string_view element) {
                                                  std::uint64_t height = 0;
                                                  if (!ledger_element_height(element, &height))
                                                    height = 0;  // as LedgerEntry reads it
                                                  if (height < run.from_height) {
                                                    // Not the part asked for: a node that answers the whole list instead.
                                                    unknown = true;
                                                    return false;
                                                  }
                                                  if (height < last) {
                                                    unordered = true;
                                                    return false;
                                                  }
                                                  last = height;
                                                  if (height > run.to_height) {
                                                    past = true;
                                                    return false;
                                                  }
                                                  ++elements;
                                                  digest.update(element_digest(element));
                                                  return true;
                                                });
                                                // Stopping here ends the exchange: what follows the run is not needed.
                                                return fed ? Status{} : fail(LedgerError::UnreadableList);
                                              });
  if (unknown) co_return std::nullopt;
  if (unordered) co_return false;
  if (!past && (!read || !cutter.complete())) co_return std::nullopt;
  ScanDigest d{};
  digest.finalize(d);
  co_return elements == run.elements&& d == run.digest;
}

}  // namespace

asio::awaitable<Result<ScannedLedger>> fetch_scanned_ledger(const mlkem768::ExpandedSecretKey* key,
                                                            std::string_view own_public_hex,
                                                            std::string_view kyber_secret_hex,
                                                            std::uint64_t start_height) {
  if (key) {
    const std::string node = config::node_host();
    const bool keep = !kyber_secret_hex.empty();
    std::optional<ScanResume> resume;
    if (keep) resume = load_scan_file(node, own_public_hex, kyber_secret_hex);
    const bool asks_from = resume.has_value() || start_height > 0;
    auto scanned = co_await stream_scan(*key, own_public_hex, resume ? &*resume : nullptr, start_height, asks_from);
    bool ask_from = asks_from;
    if (asks_from && scanned.refused) {
      // A node that does not know the query, or fails on it: the whole list, as a node that
      // ignores it gives.
      ask_from = false;
      scanned = co_await stream_scan(*key, own_public_hex, resume ? &*resume : nullptr, start_height, false);
    }
    if (resume && !scanned.mismatch && scanned.ledger && scanned.run_to_compare) {
      // The top blocks are the kept ones; one older run is compared too, in turn.
      const std::optional<bool> same = co_await run_unchanged(*scanned.run_to_compare);
      if (same && !*same) scanned.mismatch = true;
    }
    if (resume && scanned.mismatch) {
      // The node's chain is not the one the file was made from: read it all again.
      discard_scan_file();
      resume.reset();
      const bool again_from = ask_from && start_height > 0;
      scanned = co_await stream_scan(*key, own_public_hex, nullptr, start_height, again_from);
      if (again_from && scanned.refused)
        scanned = co_await stream_scan(*key, own_public_hex, nullptr, start_height, false);
    }
    if (!scanned.ledger) co_return fail(std::move(scanned.ledger.error()));
    if (keep) {
      if (scanned.next) {
        // Nothing new read: the file already holds this point.
        if (!resume || !same_resume_point(*resume, *scanned.next)) {
          scanned.next->ledger = std::move(*scanned.ledger);
          save_scan_file(*scanned.next, node, own_public_hex, kyber_secret_hex);
          *scanned.ledger = std::move(scanned.next->ledger);
        }
      } else {
        discard_scan_file();
      }
    }
    co_return std::move(*scanned.ledger);
  }
  // Without a key nothing can be ours: the list is only read, so that an unreadable one is still
  // reported before the key, and its contracts kept (anyone's, whatever the key).
  ScannedLedger contracts_only;
  auto read = co_await read_ledger_list([&contracts_only](std::string_view element, const TransactionSpends& spends) {
    if (is_contract_type(spends.tx_type)) contracts_only.contracts.push_back(contract_entry(element));
  });
  if (!read) co_return fail(std::move(read.error()));
  co_return contracts_only;
}

asio::awaitable<Status> read_ledger_list(ReadableElementSink readable) {
  LedgerListCutter cutter;
  std::deque<std::string> held;
  std::vector<OutputText> outputs;
  TransactionSpends spends;
  ListVerdict verdict;
  auto read = co_await node::tor_fetch_stream(
      "GET", "/all_transactions",
      [&](std::string_view text) -> Status {
        return verdict.take(text, [&](std::string_view piece) -> Status {
          const bool fed = cutter.feed(piece, [&](std::string_view element) {
            bool holds_transaction = false;
            held.clear();
            if (!scan_ledger_element(element, &held, &outputs, &spends, &holds_transaction)) return false;
            if (holds_transaction && readable) readable(element, spends);
            return true;
          });
          if (fed) return Status{};
          return fail(cutter.too_large() ? LedgerError::EntryTooLarge : LedgerError::UnreadableList);
        });
      },
      [&](std::size_t bytes, std::optional<std::size_t> total) { verdict.received(bytes, total); });
  if (read && verdict.failed()) read = fail(verdict.failure());
  if (!read) co_return fail(std::move(read.error()));
  if (!cutter.complete()) co_return fail(LedgerError::UnreadableList);
  co_return Status{};
}

}  // namespace vorl::ledger
