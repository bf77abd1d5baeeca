// The trial opening of ledger outputs with the wallet's Kyber768 key: the hottest path of the
// wallet (every balance, history, transfer and ticket opens every sealed output of the chain).
// The key is expanded once per scan, the outputs are opened on every core while the list is
// still being read, and results come back in the node's order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "crypto/mlkem/mlkem768.h"
#include "ledger/ledger_error.h"
#include "ledger/ledger_list.h"
#include "ledger/owned_output.h"
#include "ledger/spent_file.h"

namespace vorl::ledger {

// Decodes a Kyber768 secret key the lenient way (hex_decode_prefix: decoding stops at the
// first pair that is not hex) and expands it. Fails with LedgerError::BadOwnKyberKey when the
// bytes are not a 2400-byte key that passes its hash check.
[[nodiscard]] Result<mlkem768::ExpandedSecretKey> expand_kyber_secret(std::string_view secret_hex);

struct ScanHit {
  std::size_t entry = 0;   // index in ScannedLedger::entries
  std::size_t output = 0;  // index in that entry's transaction outputs
  OwnedMatch match;
  // A ledger input carries one of the key images the wallet writes for this coin (set by
  // mark_ledger_spends).
  bool spent_on_ledger = false;
};

// An input of an HTLC claim or refund: what its key image is made from for a given capsule.
struct HtlcInputImage {
  bool claim = false;   // "CLAIM_" and the claim's secret; else "REFUND_" and the refund's hash
  std::string middle;   // the secret or the hash text
  std::string key_image;
};

// A BLAKE3 digest: what the scan keeps of a key image or a capsule, 32 bytes whatever its text.
using ScanDigest = std::array<std::uint8_t, 32>;

// The ledger list with every output of ours found in it.
struct ScannedLedger {
  // The elements of the list that hold a readable transaction with at least one of the hits
  // below, as parse_ledger(body, LedgerDetail::Outputs) reads them, in the node's order. The
  // others are not kept: a chain of other people's coins costs neither their copy nor memory.
  std::vector<LedgerEntry> entries;
  // Every output of every readable transaction that recognise_output() accepts with zero
  // amounts allowed, in ledger order (entry, then output), except two kinds that are left out:
  // an output whose capsule repeats that of an earlier one (anyone can republish one of our
  // outputs byte for byte; only the first occurrence is the coin), and one whose capsule the
  // spent file cannot hold (spent_file_can_hold: once spent it would be offered again). Which
  // of the rest count (spent, too young, amount 0, the lock of an HTLC) is for each caller.
  // `entry` indexes `entries`, `output` that transaction's outputs.
  std::vector<ScanHit> hits;
  // BLAKE3 of the key image of every input of every readable transaction of the list, sorted,
  // each once (a ticket's key image holds a whole capsule: its digest is what is kept). Which of
  // the inputs spend one of the hits is known only once the Dilithium key is given
  // (mark_ledger_spends), and an input may come before the output it names, so all are kept:
  // 32 bytes each.
  std::vector<ScanDigest> key_image_digests;
  // The inputs of the list's HTLC claims and refunds.
  std::vector<HtlcInputImage> htlc_inputs;
  // Every readable transaction of the list that is an `HTLCLock`, `HTLCClaim` or `HTLCRefund`,
  // as contract_entry() keeps it, in the node's order: where the swap readers find each lock of
  // a hash and what spent it, without reading the list again.
  std::vector<LedgerEntry> contracts;
};

// True for the transaction types a swap reader looks at: `HTLCLock`, `HTLCClaim`, `HTLCRefund`.
[[nodiscard]] bool is_contract_type(const TransactionType& type);

// One element of the list as the swap readers keep it: read_ledger_element(element,
// LedgerDetail::Full) with what they never read left out (of each input all but its commitment,
// its key image and its source height; the transaction's signature). Read once, it costs a lock
// its outputs, a claim or a refund its key images.
[[nodiscard]] LedgerEntry contract_entry(std::string_view element);

// Sets `spent_on_ledger` on every hit whose coin an input of the list spends by a key image the
// wallet itself writes for it: a transfer's (transfer_key_image, when `dilithium_secret_hex` is
// the strict hex of a 4032-byte key; otherwise that form is not looked for), a ticket's, a
// claim's or a refund's (key_images.h). The decoded key is wiped.
void mark_ledger_spends(ScannedLedger& ledger, std::string_view dilithium_secret_hex);

// A coin of ours is spent when the spent file lists its capsule or a ledger input spends it.
[[nodiscard]] bool is_spent(const ScannedLedger& ledger, const ScanHit& hit, const SpentSet& spent);

// The text under which a capsule counts once: a hexadecimal capsule in lower case (the opening
// reads either case, so two spellings are one coin), any other text as it is.
[[nodiscard]] std::string capsule_identity(std::string_view capsule);

// Reads `body` as parse_ledger(body, LedgerDetail::Outputs) does and trial-opens every output
// of every readable transaction as soon as its transaction is read, on `threads` threads (0:
// every core) of which the calling one reads. nullopt when the body is not a JSON array.
[[nodiscard]] std::optional<ScannedLedger> scan_ledger(std::string_view body, const mlkem768::ExpandedSecretKey& key,
                                                       std::string_view own_public_hex, unsigned threads = 0);

// The blocks at the top of a scanned list whose elements a later scan compares before it goes on
// from it: a chain that changed there (or below) is read again from the start.
inline constexpr std::uint64_t kResumeWindowBlocks = 3;

// A run of the list's elements over whole heights, kept so that a later refresh can compare it
// again: the top blocks are compared at every refresh, but a list changed below them (an old
// block replaced, an old entry altered, while the top stayed the same) is seen only by going
// back. Each refresh compares one run, in turn (ScanResume::audit_next), so every element read
// is compared again within as many refreshes as there are runs, at the cost of one run's
// download each time.
struct ScanSpan {
  std::uint64_t from_height = 0;
  std::uint64_t to_height = 0;
  std::uint64_t elements = 0;
  std::array<std::uint8_t, 32> digest{};  // BLAKE3 over the SHA-256 of each element's text
};

// A run is closed at the first height boundary once it holds this many elements: about what
// the compared top blocks of a busy chain hold, so that comparing one costs about as much again.
inline constexpr std::uint64_t kSpanElements = 256;

// The digest of one compared element (of a run or of the top blocks): SHA-256 of its text.
[[nodiscard]] ScanDigest element_digest(std::string_view element_text);

// The digest of a run made of these element digests, in the list's order.
[[nodiscard]] ScanDigest span_digest(std::span<const ScanDigest> element_digests);

// What a scan learned of the list so far, enough for a later scan to go on from it without
// opening those elements again. Made only from a list whose heights never go down.
struct ScanResume {
  std::uint64_t last_height = 0;    // the height of the list's last element
  std::uint64_t window_from = 0;    // the first height of the compared blocks
  std::uint64_t window_elements = 0;
  std::array<std::uint8_t, 32> window_digest{};  // BLAKE3 over the SHA-256 of each element's text
  std::uint64_t prefix_elements = 0;             // the elements of the list read
  // Every element read (from the scan's first height on), in runs; the last one may still grow,
  // and its elements' digests are kept for that (open_digests).
  std::vector<ScanSpan> spans;
  std::vector<ScanDigest> open_digests;
  // The run a later scan compares (modulo the runs' count); one more at each new point.
  std::uint64_t audit_next = 0;
  // The scan's ledger. take_resume() leaves it empty, as it is finish()'s result: the caller
  // moves that in before it saves the point or goes on from it.
  ScannedLedger ledger;
  // BLAKE3 of the capsule_identity of every recognised output, sorted, each once.
  std::vector<ScanDigest> seen;
};

// True when `b` is the point `a` already was (the same last height, count and compared blocks):
// a scan from `a` that read nothing new, so a record of `a` need not be written again.
[[nodiscard]] bool same_resume_point(const ScanResume& a, const ScanResume& b);

// The scan of scan_ledger() fed while the list arrives: each element is read as soon as it is
// whole, its outputs opened on the helper threads, and its text let go once they are (only the
// elements holding one of our outputs are kept). Memory stays bounded whatever the list's size:
// when the openings fall behind the reading, feed() helps them before it takes more. The result
// is exactly scan_ledger()'s over the same text, however it is split (each piece made of whole
// UTF-8 characters; white space around the array as scan_ledger()'s callers trim it).
class LedgerStreamScan {
 public:
  // With `resume`, the list fed is either the whole list or its elements from
  // resume->window_from on: the elements up to resume->last_height are not opened again but
  // compared with the window's digest (and counted), and the result is the earlier scan's with
  // what is new added: exactly scan_ledger()'s over the whole list when those elements are
  // unchanged. When they are not (or the heights go down), feed() or finish() fails and
  // resume_mismatch() tells it: the list must then be read again without `resume`.
  // `resume` must outlive the scan; a successful finish() takes its ledger, entry texts and
  // capsules (moved into the result and the next point, not copied).
  LedgerStreamScan(const mlkem768::ExpandedSecretKey& key, std::string_view own_public_hex, unsigned threads = 0,
                   ScanResume* resume = nullptr);
  ~LedgerStreamScan();
  LedgerStreamScan(const LedgerStreamScan&) = delete;
  LedgerStreamScan& operator=(const LedgerStreamScan&) = delete;

  // Elements whose height (as LedgerEntry reads it) is below `height` are judged as JSON but
  // otherwise as absent: not opened, not counted, their spends not kept. For a wallet that
  // began at that height, whose coins cannot be older. Set before the first feed().
  void skip_below(std::uint64_t height);

  // The next piece of the list's text. False once the text can no longer be a JSON array (or
  // an element passed kMaxLedgerEntryBytes): nothing more need be fed.
  [[nodiscard]] bool feed(std::string_view text);
  // The end of the text: the scanned ledger, or nullopt when the text was not a JSON array.
  [[nodiscard]] std::optional<ScannedLedger> finish();

  // After a successful finish(): where a later scan may go on from (nullopt when the list's
  // heights went down somewhere, or it was empty).
  [[nodiscard]] std::optional<ScanResume> take_resume();
  // True when the scan failed because the list does not go on from `resume`.
  [[nodiscard]] bool resume_mismatch() const;
  // The run of `resume` this scan compares (resume->audit_next modulo the runs' count), or
  // nullptr without one. The whole list fed compares it too (the scan fails on a difference,
  // as resume_mismatch() then tells); a list fed from the window leaves it to the caller
  // (run_compared() false), who asks for it on its own.
  [[nodiscard]] const ScanSpan* audited_run() const;
  [[nodiscard]] bool run_compared() const;

  // True when the scan stopped at an element longer than kMaxLedgerEntryBytes.
  [[nodiscard]] bool entry_too_large() const;
  // Elements of the list read so far, and bytes fed.
  [[nodiscard]] std::size_t elements_read() const;
  [[nodiscard]] std::size_t bytes_fed() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// How many threads a scan uses when asked for 0 (tests and benchmarks may pin it).
[[nodiscard]] unsigned default_scan_threads();

namespace testing {
// Test seam: the streamed scan's job store, a ring of `slots` segments of 2^segment_shift jobs
// (2^10 and 2048 in the product), for scans made after the call. Tests only.
void set_stream_job_ring(unsigned segment_shift, std::size_t slots);
void reset_stream_job_ring();
}  // namespace testing

}  // namespace vorl::ledger
