// The JSON form of the ledger records, both ways.
//
// Writing: compact JSON (no blanks or line breaks), members in declaration order, numbers in
// plain decimal; a variant without data as its bare name, a variant with data as an object with
// one member named after it.
//
// Reading is strict: every member is required, a known member given twice or a missing one makes
// the record unreadable, unknown members are ignored; a variant name outside the eight, a
// data-carrying variant written as a bare string, a number that does not fit its type
// (negative, fractional - 1.0 included -, too large) or an `a_matrix_seed` that is not exactly
// 32 numbers 0..255 makes the whole transaction unreadable.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "ledger/json_cursor.h"
#include "ledger/records.h"

namespace vorl::ledger {

// The records as JSON values, members in declaration order.
[[nodiscard]] Json to_json(const LWECommitment& c);
[[nodiscard]] Json to_json(const TransactionOutput& o);
[[nodiscard]] Json to_json(const PQLatticeRingSignature& s);
[[nodiscard]] Json to_json(const TransactionInput& i);
[[nodiscard]] Json to_json(const TransactionType& t);
[[nodiscard]] Json to_json(const Transaction& tx);

// The compact JSON text of `tx` (the body of a submission). Fails with the JSON writer's text
// when a string member is not valid UTF-8.
[[nodiscard]] Result<std::string> write_transaction(const Transaction& tx);

// Reads one transaction from JSON text (the whole text must be that one value). nullopt when the
// text is not JSON or the transaction is unreadable by the rules above.
[[nodiscard]] std::optional<Transaction> read_transaction(std::string_view text);

// Reads one transaction from a JSON value (a value cannot hold a member twice).
[[nodiscard]] std::optional<Transaction> read_transaction(const Json& value);
[[nodiscard]] std::optional<Transaction> read_transaction(const nlohmann::json& value);

namespace ledger_json {
// Reads a transaction at the cursor. On false the cursor is left anywhere inside the value: the
// caller rewinds and skips it to tell a wrong shape from broken JSON. Without `keep_spending`
// the inputs and the signature are checked just as strictly but not kept (`inputs` and
// `dilithium_signature` come back empty): they are most of a transaction's text and no scan
// of the wallet's own coins reads them.
[[nodiscard]] bool read_transaction(Cursor& c, Transaction* out, bool keep_spending = true);

// Reads a transaction at the cursor as read_transaction(c, &tx, false) does (every part checked:
// the same transactions are readable) but keeps only its outputs' texts, into `outputs`, viewing
// the cursor's text without a copy. A text written with escapes is decoded into a string added to
// `held`, whose strings never move (a deque), so the views stay valid while the text and `held` do.
// With `spends`, also the transaction's type and the key image of each of its inputs, in order
// (decoded copies), as read_transaction reads them.
[[nodiscard]] bool read_transaction_outputs(Cursor& c, std::vector<OutputText>* outputs, std::deque<std::string>* held,
                                            TransactionSpends* spends = nullptr);
}  // namespace ledger_json

}  // namespace vorl::ledger
