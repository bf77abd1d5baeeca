// The errors of the VORL ledger's readers, and the French text of each.
#pragma once

#include "base/error.h"

// Each kind and its text, numbered from 1 in this order.
#define VORL_LEDGER_ERRORS(X)                                                             \
  /* The node's /info answer is not JSON (height_for_maturity reads it as height 0). */   \
  X(UnreadableHeight, "err")                                                              \
  /* The transaction list is not a JSON array; each command shows it in its own words. */ \
  X(UnreadableList, "Erreur JSON")                                                        \
  X(UnreadableListForBalance, "Erreur JSON enriched")                                     \
  X(UnreadableListForHistory, "Erreur JSON history")                                      \
  /* One element of the list is longer than kMaxLedgerEntryBytes. */                      \
  X(EntryTooLarge, "Erreur lecture: transaction de plus de 16 Mio")                       \
  /* The wallet's own Kyber768 secret key is not a usable key. */                         \
  X(BadOwnKyberKey, "❌ Clé secrète Kyber du portefeuille invalide")

VORL_ERROR_KINDS(vorl::ledger, LedgerError, ledger, VORL_LEDGER_ERRORS);
