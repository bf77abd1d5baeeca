// The errors of the VORL ledger's readers, and the French text of each.
#pragma once

#include "base/error.h"

namespace vorl::ledger {

enum class LedgerError {
  // The node's /info answer is not JSON (height_for_maturity reads it as height 0).
  UnreadableHeight = 1,
  // The transaction list is not a JSON array; each command shows it in its own words.
  UnreadableList,
  UnreadableListForBalance,
  UnreadableListForHistory,
  // One element of the list is longer than kMaxLedgerEntryBytes.
  EntryTooLarge,
  // The wallet's own Kyber768 secret key is not a usable key.
  BadOwnKyberKey,
};

[[nodiscard]] ErrorTable<LedgerError> error_table(LedgerError);
inline std::error_code make_error_code(LedgerError e) { return error_code_of(e); }

}  // namespace vorl::ledger

VORL_ERROR_ENUM(vorl::ledger::LedgerError);
