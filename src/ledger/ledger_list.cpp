#include "ledger/ledger_list.h"

#include "ledger/json_cursor.h"
#include "ledger/record_json.h"

namespace vorl {
namespace {

using ledger_json::Cursor;
using ledger_json::Number;

// Reads one element's height and timestamp into `e`; `read_tx()` reads the value of each
// "transaction" member (the last one counts) and tells whether it was a readable transaction.
// False only when the JSON itself is broken.
template <class ReadTransaction>
bool read_entry_with(Cursor& c, LedgerEntry* e, ReadTransaction&& read_tx) {
  if (c.peek() != '{') return c.skip_value(1);
  (void)c.eat('{');
  if (c.eat('}')) return true;
  std::string scratch;
  for (;;) {
    std::string_view k;
    if (!c.key(&k, &scratch)) return false;
    if (k == "height" || k == "timestamp") {
      const bool is_height = k == "height";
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
    return false;
  }
  if (height) *height = ignored.height;
  return c.at_end();
}

LedgerEntry read_ledger_element(std::string_view element, LedgerDetail detail) {
  Cursor c(element);
  LedgerEntry e;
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

}  // namespace vorl
