#include "ledger/ledger_list.h"

#include "ledger/json_cursor.h"
#include "ledger/record_json.h"

namespace vorl {
namespace {

using ledger_json::Cursor;
using ledger_json::Number;

// Reads one element; false only when the JSON itself is broken.
bool read_entry(Cursor& c, LedgerEntry* e, bool keep_spending) {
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
      Transaction tx;
      if (ledger_json::read_transaction(c, &tx, keep_spending)) {
        e->transaction = std::move(tx);
      } else {
        e->transaction.reset();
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

}  // namespace

bool parse_ledger_into(std::string_view body, LedgerDetail detail, const std::function<void(LedgerEntry&&)>& sink) {
  Cursor c(body);
  if (!c.eat('[')) return false;
  if (!c.eat(']')) {
    for (;;) {
      LedgerEntry e;
      if (!read_entry(c, &e, detail == LedgerDetail::Full)) return false;
      sink(std::move(e));
      if (c.eat(',')) continue;
      if (!c.eat(']')) return false;
      break;
    }
  }
  return c.at_end();
}

std::optional<std::vector<LedgerEntry>> parse_ledger(std::string_view body, LedgerDetail detail) {
  std::vector<LedgerEntry> entries;
  if (!parse_ledger_into(body, detail, [&](LedgerEntry&& e) { entries.push_back(std::move(e)); })) {
    return std::nullopt;
  }
  return entries;
}

}  // namespace vorl
