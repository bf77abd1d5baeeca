// The errors of base (JSON reading, process hardening, checks that fail without a crash, the
// wallet's own files), and the text of each.
#pragma once

#include "base/error.h"

// The beginnings of texts that more than one list shows, each written once here.
// An internal error's (see base/check.h).
#define VORL_INTERNAL_ERROR_PREFIX "❌ Erreur interne : "
// A file of the wallet's own that cannot be read or written (the vault, the settings), the
// system's text following.
#define VORL_FILE_ERROR_PREFIX "💾 Erreur Disque/Fichier : "

// Each kind and its text, numbered from 1 in this order.
#define VORL_BASE_ERRORS(X)                                                     \
  /* {}: the parser's own explanation (json_reader::Errors::Full) */            \
  X(JsonUnreadable, "{}")                                                       \
  /* {}: where */                                                               \
  X(JsonSyntaxAt, "syntax error at {}")                                         \
  X(JsonSyntax, "syntax error")                                                 \
  /* {}: where */                                                               \
  X(JsonTooDeep, "recursion limit exceeded at {}")                              \
  /* {}: the system's text */                                                   \
  X(CoreLimitFailed, "setrlimit(RLIMIT_CORE): {}")                              \
  /* {}: the system's text */                                                   \
  X(NotDumpableFailed, "prctl(PR_SET_DUMPABLE): {}")                            \
  /* {}: the condition, {}: file:line */                                        \
  X(CheckFailed, VORL_INTERNAL_ERROR_PREFIX "vérification « {} » échouée ({})") \
  /* {}: the system's text (the settings' file or folder) */                    \
  X(FileError, VORL_FILE_ERROR_PREFIX "{}")

VORL_ERROR_KINDS(vorl, BaseError, base, VORL_BASE_ERRORS);
