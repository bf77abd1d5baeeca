// The errors of base (JSON reading, process hardening, checks that fail without a crash), and
// the text of each.
#pragma once

#include "base/error.h"

// Each kind and its text, numbered from 1 in this order.
#define VORL_BASE_ERRORS(X)                                          \
  /* {}: the parser's own explanation (json_reader::Errors::Full) */ \
  X(JsonUnreadable, "{}")                                            \
  /* {}: where */                                                    \
  X(JsonSyntaxAt, "syntax error at {}")                              \
  X(JsonSyntax, "syntax error")                                      \
  /* {}: where */                                                    \
  X(JsonTooDeep, "recursion limit exceeded at {}")                   \
  /* {}: the system's text */                                        \
  X(CoreLimitFailed, "setrlimit(RLIMIT_CORE): {}")                   \
  /* {}: the system's text */                                        \
  X(NotDumpableFailed, "prctl(PR_SET_DUMPABLE): {}")                 \
  /* {}: the condition, {}: file:line */                             \
  X(CheckFailed, "❌ Erreur interne : vérification « {} » échouée ({})")

VORL_ERROR_KINDS(vorl, BaseError, base, VORL_BASE_ERRORS);
