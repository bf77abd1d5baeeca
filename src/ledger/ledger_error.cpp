/*
 * Pairs LedgerError values with their message texts and hands out the table under the name
 * "ledger".
 */
#include "ledger/ledger_error.h"

namespace vorl::ledger {

namespace {
constexpr ErrorText<LedgerError> kTexts[] = {
    {LedgerError::UnreadableHeight, "err"},
    {LedgerError::UnreadableList, "Erreur JSON"},
    {LedgerError::UnreadableListForBalance, "Erreur JSON enriched"},
    {LedgerError::UnreadableListForHistory, "Erreur JSON history"},
    {LedgerError::EntryTooLarge, "Erreur lecture: transaction de plus de 16 Mio"},
    {LedgerError::BadOwnKyberKey, "❌ Clé secrète Kyber du portefeuille invalide"},
};
}  // namespace

// The argument's value is ignored; its type alone picks this overload among those for other error
// enums.
ErrorTable<LedgerError> error_table(LedgerError) { return {"ledger", kTexts}; }

}  // namespace vorl::ledger
