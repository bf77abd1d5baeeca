/*
 * Reads a JSON array of ledger elements, either from a whole body in one pass or from pieces cut
 * into element texts as they arrive. The whole-body readers share one array loop and one member
 * loop, and differ in the callback that reads the transaction: in full, its outputs, or not at
 * all. The cutter tracks strings and bracket depth alone, carrying that state from one feed to the
 * next. The text it cuts out is JSON still to be checked, which the single-element readers can do.
 */
#include "ledger/ledger_list.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/unicode_space.h"
#include "ledger/json_cursor.h"
#include "ledger/record_json.h"

namespace vorl::ledger {
namespace {

using ledger_json::Cursor;
using ledger_json::Number;

// Reads one element's height and timestamp into `e`; `read_tx()` reads the value of each
// "transaction" member (the last one counts) and tells whether it was a readable transaction.
// False only when the JSON itself is broken.
template <class ReadTransaction>
bool read_entry_with(Cursor& c, LedgerEntry* e, ReadTransaction&& read_tx) {
  // An element such as 7 or null is passed over and still counts as read, with the entry left at
  // its defaults.
  if (c.peek() != '{') return c.skip_value(1);
  (void)c.eat('{');
  if (c.eat('}')) return true;
  std::string scratch;
  for (;;) {
    std::string_view k;
    if (!c.key(&k, &scratch)) return false;
    if (k == "height" || k == "timestamp") {
      const bool is_height = k == "height";
      // Cleared before the value is looked at, so a later duplicate that is no number wipes an
      // earlier one: "height":5 then "height":"x" gives 0.
      if (is_height) e->height = 0;
      else e->timestamp = 0;
      const char first = c.peek();
      if (first == '-' || (first >= '0' && first <= '9')) {
        Number n;
        if (!c.number(&n)) return false;
        if (is_height) {
          if (!n.as_u64(&e->height)) e->height = 0;
        } else if (!n.as_i64(&e->timestamp)) {
          e->timestamp = 0;
        }
      } else if (!c.skip_value(2)) {
        return false;
      }
    } else if (k == "transaction") {
      // A failed read may stop anywhere inside the value. Going back and skipping it as plain JSON
      // keeps an unreadable transaction from ending the whole list; broken JSON alone does that.
      const char* start = c.mark();
      if (!read_tx()) {
        c.rewind(start);
        if (!c.skip_value(2)) return false;
      }
    } else if (!c.skip_value(2)) {
      return false;
    }
    if (c.eat(',')) continue;
    return c.eat('}');
  }
}

bool read_entry(Cursor& c, LedgerEntry* e, bool keep_spending) {
  return read_entry_with(c, e, [&] {
    Transaction tx;
    if (ledger_json::read_transaction(c, &tx, keep_spending)) {
      e->transaction = std::move(tx);
      return true;
    }
    // Drops what an earlier "transaction" member of the same element left, since the last one
    // counts even when unreadable.
    e->transaction.reset();
    return false;
  });
}

// Reads the list's elements one by one with `read_element`; false when the body is not JSON
// or not an array.
template <class ReadElement>
bool read_list(std::string_view body, ReadElement&& read_element) {
  Cursor c(body);
  if (!c.eat('[')) return false;
  if (!c.eat(']')) {
    for (;;) {
      if (!read_element(c)) return false;
      if (c.eat(',')) continue;
      if (!c.eat(']')) return false;
      break;
    }
  }
  return c.at_end();
}

}  // namespace

bool parse_ledger_into(std::string_view body, LedgerDetail detail, const std::function<void(LedgerEntry&&)>& sink) {
  return read_list(body, [&](Cursor& c) {
    LedgerEntry e;
    if (!read_entry(c, &e, detail == LedgerDetail::Full)) return false;
    sink(std::move(e));
    return true;
  });
}

bool scan_ledger_outputs(std::string_view body, std::deque<std::string>* held,
                         const std::function<void(std::string_view, std::span<const OutputText>)>& sink) {
  std::vector<OutputText> outputs;  // reused: no allocation per element
  return read_list(body, [&](Cursor& c) {
    const char* start = c.mark();
    LedgerEntry ignored;
    // Starts false for each element, so outputs left in the reused vector by the previous one are
    // not handed over for an element without a transaction. With duplicates, the last read
    // decides.
    bool readable = false;
    if (!read_entry_with(c, &ignored, [&] {
          readable = ledger_json::read_transaction_outputs(c, &outputs, held);
          return readable;
        })) {
      return false;
    }
    if (readable) sink(c.slice(start), outputs);
    return true;
  });
}

bool scan_ledger_outputs_and_spends(
    std::string_view body, std::deque<std::string>* held,
    const std::function<void(std::string_view, std::span<const OutputText>, const TransactionSpends&)>& sink) {
  std::vector<OutputText> outputs;  // reused: no allocation per element
  // Reused like the outputs, so its content belongs to the current element only when `readable` is
  // true.
  TransactionSpends spends;
  return read_list(body, [&](Cursor& c) {
    const char* start = c.mark();
    LedgerEntry ignored;
    bool readable = false;
    if (!read_entry_with(c, &ignored, [&] {
          readable = ledger_json::read_transaction_outputs(c, &outputs, held, &spends);
          return readable;
        })) {
      return false;
    }
    if (readable) sink(c.slice(start), outputs, spends);
    return true;
  });
}

bool scan_ledger_element(std::string_view element, std::deque<std::string>* held, std::vector<OutputText>* outputs,
                         TransactionSpends* spends, bool* readable, std::uint64_t* height) {
  Cursor c(element);
  LedgerEntry ignored;
  *readable = false;
  if (!read_entry_with(c, &ignored, [&] {
        *readable = ledger_json::read_transaction_outputs(c, outputs, held, spends);
        return *readable;
      })) {
    // `*readable` may already be true here, when the JSON breaks after the transaction, so the
    // return value must be looked at first.
    return false;
  }
  if (height) *height = ignored.height;
  return c.at_end();
}

bool ledger_element_height(std::string_view element, std::uint64_t* height) {
  Cursor c(element);
  LedgerEntry e;
  // Refusing without reading makes read_entry_with skip the transaction: its JSON syntax is still
  // checked, its content is not.
  if (!read_entry_with(c, &e, [] { return false; })) return false;
  *height = e.height;
  return c.at_end();
}

LedgerEntry read_ledger_element(std::string_view element, LedgerDetail detail) {
  Cursor c(element);
  LedgerEntry e;
  // A break midway can leave the entry partly filled; the caller gets a blank one instead.
  if (!read_entry(c, &e, detail == LedgerDetail::Full)) e = LedgerEntry{};
  return e;
}

std::optional<std::vector<LedgerEntry>> parse_ledger(std::string_view body, LedgerDetail detail) {
  std::vector<LedgerEntry> entries;
  if (!parse_ledger_into(body, detail, [&](LedgerEntry&& e) { entries.push_back(std::move(e)); })) {
    return std::nullopt;
  }
  return entries;
}

namespace {
// Used just inside the opening bracket; around the array the wider Unicode trimming applies.
bool is_json_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
// The copy of an element spanning pieces keeps its room for the next one up to this.
constexpr std::size_t kKeptElementRoom = 1024 * 1024;
}  // namespace

bool LedgerListCutter::fail() {
  phase_ = Phase::Failed;
  return false;
}

// Fed `[{"a":1` and then `},2]`, the first call stores `{"a":1` at depth 1. The second completes
// it at the comma and hands over `{"a":1}` from the copy, then `2` as a view of the piece, and the
// closing bracket moves to Trail.
bool LedgerListCutter::feed(std::string_view t, const ElementSink& sink) {
  // Without this step, a quote escaped across the cut would be taken for the end of the string.
  if (escape_carry_ > 0 && !t.empty() && phase_ == Phase::Element) {
    // The byte after a backslash that ended the previous piece: part of the string, whatever it is.
    const std::size_t n = std::min(escape_carry_, t.size());
    if (current_.size() + n > kMaxLedgerEntryBytes) {
      too_large_ = true;
      return fail();
    }
    current_.append(t.substr(0, n));
    escape_carry_ -= n;
    t.remove_prefix(n);
  }
  std::size_t i = 0;
  while (i < t.size()) {
    switch (phase_) {
      case Phase::Failed: return false;
      case Phase::Lead: {
        const std::string_view rest = t.substr(i);
        const std::string_view kept_text = trim_unicode_space(rest);
        if (kept_text.empty()) return true;
        // The trimmed view lies inside `rest`, so the pointer difference is the number of leading
        // space bytes.
        i += static_cast<std::size_t>(kept_text.data() - rest.data());
        if (t[i] != '[') return fail();
        ++i;
        phase_ = Phase::Open;
        continue;
      }
      case Phase::Open:
        while (i < t.size() && is_json_space(t[i])) ++i;
        if (i == t.size()) return true;
        // Only here does a closing bracket mean an empty list. After a comma it ends an element
        // instead, so `[1,]` hands the sink an empty text to judge.
        if (t[i] == ']') {
          ++i;
          phase_ = Phase::Trail;
        } else {
          phase_ = Phase::Element;
        }
        continue;
      case Phase::Trail:
        // Complete is not final: other text in a later piece still turns it into a failure.
        if (!trim_unicode_space(t.substr(i)).empty()) return fail();
        return true;
      case Phase::Element: {
        const std::size_t start = i;
        bool ended = false;
        char terminator = 0;
        while (i < t.size()) {
          if (in_string_) {
            const char* p = t.data() + i;
            const std::size_t left = t.size() - i;
            const void* quote = std::memchr(p, '"', left);
            const std::size_t span = quote ? static_cast<std::size_t>(static_cast<const char*>(quote) - p) : left;
            // The search stops at the nearest quote, as a backslash beyond it belongs to later
            // text. In `a\"b"` the backslash at 1 comes before the quote at 2, so reading resumes
            // at 3, past the escaped quote.
            const void* slash = std::memchr(p, '\\', span);
            if (slash) {
              i += static_cast<std::size_t>(static_cast<const char*>(slash) - p) + 2;  // the escaped byte too
              continue;
            }
            if (!quote) {
              i = t.size();
              break;
            }
            i += span + 1;
            in_string_ = false;
            continue;
          }
          const char c = t[i];
          if (c == '"') {
            in_string_ = true;
          } else if (c == '{' || c == '[') {
            ++depth_;
          } else if (c == '}' || c == ']') {
            // At depth 0 a square bracket closes the list itself, while a brace has nothing to
            // close. Deeper down the two kinds are not told apart; a mismatch is left to the sink.
            if (depth_ == 0) {
              if (c == '}') return fail();
              ended = true;
              terminator = c;
              break;
            }
            --depth_;
          } else if (c == ',' && depth_ == 0) {
            ended = true;
            terminator = c;
            break;
          }
          ++i;
        }
        // An escape's second byte may lie in the next piece.
        const std::size_t stop = std::min(i, t.size());
        // Checked before anything is appended or handed over, so the limit also holds for an
        // element lying within one piece.
        if (current_.size() + (stop - start) > kMaxLedgerEntryBytes) {
          too_large_ = true;
          return fail();
        }
        // In a piece of 10 bytes whose last is an escaping backslash, `i` reaches 11, so one byte
        // is carried over.
        if (i > t.size()) {
          escape_carry_ = i - t.size();
          i = t.size();
        }
        if (!ended) {
          current_.append(t.substr(start, stop - start));
          continue;
        }
        ++i;  // the terminator
        // An element begun and ended in this piece is handed over where it lies.
        bool taken = false;
        if (current_.empty()) {
          taken = sink(t.substr(start, stop - start));
        } else {
          current_.append(t.substr(start, stop - start));
          taken = sink(current_);
          current_.clear();
          // Room for the usual element is kept; an exceptionally long one's is given back.
          if (current_.capacity() > kKeptElementRoom) std::string().swap(current_);
        }
        if (!taken) return fail();
        if (terminator == ']') phase_ = Phase::Trail;
        continue;
      }
    }
  }
  // An empty piece never enters the loop, so a cutter that has failed answers false here.
  return phase_ != Phase::Failed;
}

}  // namespace vorl::ledger
