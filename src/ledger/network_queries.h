// Read-only queries of the node: its status object, the total supply, the block height, the
// ledger list.
// Each is one node exchange (tor_fetch, so queued on the exchange lock) and a little JSON.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/events.h"
#include "base/result.h"
#include "crypto/mlkem/mlkem768.h"
#include "ledger/ledger_scan.h"

namespace vorl::ledger {

// The command get_network_info: GET "/info" parsed as any JSON value, with the members of
// every object in ascending byte order of their names. A body that is not JSON is logged as
// "❌ [JSON ERROR INFO] <error> | Data: <body>" and its parser error text is returned. A failed
// exchange returns tor_fetch's text unchanged.
[[nodiscard]] asio::awaitable<Result<Json>> get_network_info();

// The command get_total_supply: GET "/supply" read as one bare unsigned 64-bit JSON integer,
// in flames. Anything else (null, a string, a negative or fractional number, an object,
// trailing garbage) gives 0. A failed exchange returns tor_fetch's text unchanged.
[[nodiscard]] asio::awaitable<Result<std::uint64_t>> get_total_supply();

// GET "/info" and its "blocks" when it is a non-negative integer, else 0 (missing, negative,
// fractional, text, not an object). Fails with LedgerError::UnreadableHeight when the body is not JSON,
// and with tor_fetch's text when the exchange fails.
[[nodiscard]] asio::awaitable<Result<std::uint64_t>> get_current_block_height();

// The height as balance and history judge coinbase maturity by it: an answer that is not JSON
// counts as 0, but a failed exchange (no stream, the queue's time limit, a starved process) is
// that failure: a figure computed without the height would be wrong, not late.
[[nodiscard]] asio::awaitable<Result<std::uint64_t>> height_for_maturity();

// How long a new wallet waits for the node's height at its creation.
inline constexpr std::chrono::seconds kStartHeightWait{10};

// The height a new wallet's scans start at: get_current_block_height's when it answers within
// kStartHeightWait, else 0 (an unreachable node never holds up or fails the creation; the
// wallet then reads the whole list, as a restored one does).
[[nodiscard]] asio::awaitable<std::uint64_t> start_height_for_new_wallet();

namespace testing {
// Test seam: kStartHeightWait.
void set_start_height_wait(std::chrono::milliseconds wait);
}  // namespace testing

// The event "scan-progress" (beside the network monitor's "network-update"): while the ledger
// list is read for the wallet's coins, at most every 250 ms and once at its end, with the
// payload {"entries": elements read, "bytes": body bytes received, "total_bytes": the body's
// declared length or null, "seconds_left": the time left at the rate so far or null,
// "done": false, then true once}. The page shows it during a long first scan.
inline constexpr std::string_view kScanProgressEvent = "scan-progress";

// Where "scan-progress" goes (the window's page; none until set). May be called from any thread.
void set_scan_progress_sink(EventSink sink);

namespace testing {
// Test seam: the shortest time between two progress events (250 ms in the product).
void set_scan_progress_interval(std::chrono::milliseconds interval);
}  // namespace testing

// GET "/all_transactions" read and scanned for the wallet's coins while it arrives
// (tor_fetch_stream, LedgerStreamScan: the same answers as scan_ledger over the whole list).
// Fails with the exchange's error unchanged, with LedgerError::UnreadableList when the body is
// not a JSON array (the reading stops as soon as that is certain), or LedgerError::EntryTooLarge
// (an element longer than kMaxLedgerEntryBytes). A null `key`
// (the caller's key did not expand, or there is none) only reads the whole list
// (read_ledger_list), without hits but with its contracts, so that the caller can still report
// an unreadable list before its key, and a swap reader needs no key.
// With `kyber_secret_hex` (the key's own text) the wallet folder's scan file is used
// (scan_file.h): when it opens for this node and key, only "/all_transactions?from_height=" its
// window's first height is asked (a node that ignores the query answers the whole list, read
// the same way) and only what is new is opened; a list that does not go on from the file (the
// node's chain changed) removes the file and is read again from the start. A successful scan
// writes where it stopped back to the file (or removes it when the list's heights go down).
// With a `start_height` (a new wallet's), nothing below it is asked ("?from_height=" at least
// that) or read (LedgerStreamScan::skip_below), whatever the node answers.
[[nodiscard]] asio::awaitable<Result<ScannedLedger>> fetch_scanned_ledger(const mlkem768::ExpandedSecretKey* key,
                                                                          std::string_view own_public_hex,
                                                                          std::string_view kyber_secret_hex = {},
                                                                          std::uint64_t start_height = 0);

// Gets each element of the list that holds a readable transaction: its text and the
// transaction's type and key images (views valid during the call).
using ReadableElementSink = std::function<void(std::string_view element, const TransactionSpends& spends)>;

// GET "/all_transactions" read while it arrives, for the readers that open nothing: the same
// reading as fetch_scanned_ledger's (tor_fetch_stream, each element read by
// scan_ledger_element), the text of each element let go once `readable` (may be null) has seen
// it. Fails as fetch_scanned_ledger: the exchange's error unchanged, LedgerError::UnreadableList
// when the body is not a JSON array (the download stops once that is certain),
// LedgerError::EntryTooLarge.
[[nodiscard]] asio::awaitable<Status> read_ledger_list(ReadableElementSink readable);

}  // namespace vorl::ledger
