// The node's ledger list (the body of GET "/all_transactions"), read in one pass.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/records.h"

namespace vorl::ledger {

// One element of the list. `height` is 0 unless the element's "height" is a non-negative
// integer; `timestamp` is 0 unless "timestamp" is an integer in the signed 64-bit range;
// `transaction` is empty when the element is not an object or its "transaction" is missing
// or unreadable (see record_json.h). A member given twice in the element itself counts once,
// the last one winning.
struct LedgerEntry {
  std::uint64_t height = 0;
  std::int64_t timestamp = 0;
  std::optional<Transaction> transaction;
};

// What a read transaction keeps. With `Outputs` the inputs and the signature are checked as
// strictly as with `Full` (a transaction that is unreadable stays unreadable) but left empty:
// they are most of the ledger's text, and finding and spending the wallet's coins reads only
// the type, the outputs and the fee.
enum class LedgerDetail { Full, Outputs };

// Reads the body as a JSON array of arbitrary values, in the node's order. nullopt when the
// body is not JSON or not an array.
[[nodiscard]] std::optional<std::vector<LedgerEntry>> parse_ledger(std::string_view body,
                                                                   LedgerDetail detail = LedgerDetail::Full);

// The same reading, handing each element to `sink` as soon as it is read (in the node's order),
// so that work on the first elements can start while the rest is still being read. False when
// the body is not JSON or not an array; `sink` may then have seen some elements.
[[nodiscard]] bool parse_ledger_into(std::string_view body, LedgerDetail detail,
                                     const std::function<void(LedgerEntry&&)>& sink);

// The same reading for the ledger scan, keeping nothing of what it reads: for each element that
// holds a readable transaction (the last "transaction" member counts, as above), `sink` gets the
// element's own JSON text and its outputs' texts, viewed in `body` without a copy (or in `held`
// for texts written with escapes; see ledger_json::read_transaction_outputs). Both views are
// valid while `body` and `held` are; the span only during the call. False as parse_ledger_into.
[[nodiscard]] bool scan_ledger_outputs(std::string_view body, std::deque<std::string>* held,
                                       const std::function<void(std::string_view, std::span<const OutputText>)>& sink);

// scan_ledger_outputs that also hands `sink` the transaction's type and its inputs' key images
// (valid during the call).
[[nodiscard]] bool scan_ledger_outputs_and_spends(
    std::string_view body, std::deque<std::string>* held,
    const std::function<void(std::string_view, std::span<const OutputText>, const TransactionSpends&)>& sink);

// One element of the list on its own (its text between the separators, white space allowed
// around it), read as scan_ledger_outputs_and_spends reads it inside the list: false when its
// JSON is broken or anything but white space follows the value. `*readable` tells whether it
// holds a readable transaction, whose outputs and spends are then in `outputs` and `spends`
// (views valid while `element` and `held` are). `height`, when given, gets the element's height
// as LedgerEntry reads it.
[[nodiscard]] bool scan_ledger_element(std::string_view element, std::deque<std::string>* held,
                                       std::vector<OutputText>* outputs, TransactionSpends* spends, bool* readable,
                                       std::uint64_t* height = nullptr);

// The element's height as LedgerEntry reads it, its transaction passed over rather than read
// (a scan going on from an earlier one needs no more of the elements it read before). False
// as scan_ledger_element when its JSON is broken.
[[nodiscard]] bool ledger_element_height(std::string_view element, std::uint64_t* height);

// One element's JSON text (as scan_ledger_outputs gives it) read as parse_ledger reads it.
[[nodiscard]] LedgerEntry read_ledger_element(std::string_view element, LedgerDetail detail);

// The longest element of the list read: a transaction is about 10 KB and 43 KB more per spent
// coin, so this leaves room for hundreds of inputs while an endless element from a broken or
// hostile node ends the reading instead of growing memory.
inline constexpr std::size_t kMaxLedgerEntryBytes = 16u * 1024 * 1024;

// The list's text cut into its elements while it arrives, so that no reader holds more of it
// than one element: each element's text (between its separators, as scan_ledger_element reads
// it) goes to the sink as soon as its separator has come. Only the array's outline is judged here (its brackets, its
// separators outside strings, nothing but white space around it, as tor_fetch's callers trim
// it); each element's own JSON is the sink's to read. Fed pieces of whole UTF-8 characters.
class LedgerListCutter {
 public:
  // Gets one whole element's text, valid during the call only: a view into the piece fed when
  // the element lies within it (the usual case: no copy), else into the cutter's own copy of
  // an element that spans pieces. False stops the reading (the cutter has then failed).
  using ElementSink = std::function<bool(std::string_view element)>;

  // The next piece. False once the text can no longer be a JSON array, an element passed
  // kMaxLedgerEntryBytes or the sink said stop: nothing more need be fed.
  [[nodiscard]] bool feed(std::string_view text, const ElementSink& sink);
  // True once the array has closed (and only white space followed so far).
  [[nodiscard]] bool complete() const { return phase_ == Phase::Trail; }
  // True when the reading stopped at an element longer than kMaxLedgerEntryBytes.
  [[nodiscard]] bool too_large() const { return too_large_; }

 private:
  bool fail();
  enum class Phase { Lead, Open, Element, Trail, Failed };
  Phase phase_ = Phase::Lead;
  std::string current_;  // the element being read, when it spans pieces
  bool in_string_ = false;
  long depth_ = 0;
  std::size_t escape_carry_ = 0;  // an escape's second byte still to come
  bool too_large_ = false;
};

}  // namespace vorl::ledger
