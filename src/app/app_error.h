// The errors of the window's start and of the page's calls (their decoding and arguments), and
// the text of each: English where only a developer reads it (logs, vorl-call), French where
// the page shows it.
#pragma once

#include "base/base_error.h"

// Each kind and its text, numbered from 1 in this order.
#define VORL_APP_ERRORS(X)                                                \
  X(PageNotEmbedded, "the page's index.html is not embedded")             \
  X(StartupThread, "cannot create the start-up thread")                   \
  /* {}: the asset's path */                                              \
  X(AssetDamaged, "embedded asset {} is damaged")                         \
  X(UnknownArgType, "unknown argument type")                              \
  /* {}: the argument, {}: the command, {}: why */                        \
  X(InvalidArgs, "invalid args `{}` for command `{}`: {}")                \
  X(BadTorMode, "❌ Mode Tor invalide : « own » ou « existing » attendu") \
  /* {}: why the call is not a call */                                    \
  X(BadPageCall, "❌ Requête IPC invalide : {}")                          \
  /* a call from a page the window did not load */                        \
  X(ForeignPage, "❌ Origine non autorisée")                              \
  /* {}: the name of a command the registry does not have */              \
  X(CommandNotFound, "command {} not found")                              \
  /* {}: what the command threw (its what(), or "exception") */           \
  X(CommandThrew, VORL_INTERNAL_ERROR_PREFIX "{}")

VORL_ERROR_KINDS(vorl::app, AppError, app, VORL_APP_ERRORS);
