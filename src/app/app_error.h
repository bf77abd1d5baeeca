// The errors of the window's start and of the page's calls (their decoding and arguments), and
// the text of each: English where only a developer reads it (logs, vorl-call), French where
// the page shows it.
#pragma once

#include "base/error.h"

namespace vorl::app {

enum class AppError {
  PageNotEmbedded = 1,
  StartupThread,
  AssetDamaged,      // {}: the asset's path
  UnknownArgType,
  InvalidArgs,       // {}: the argument, {}: the command, {}: why
  BadTorMode,
  BadPageCall,       // {}: why the call is not a call
  ForeignPage,       // a call from a page the window did not load
};

// In the header: the registry (vorl_commands) and the window's core (vorl_shell_core) both
// use these, and neither links the other.
[[nodiscard]] inline ErrorTable<AppError> error_table(AppError) {
  static constexpr ErrorText<AppError> kTexts[] = {
      {AppError::PageNotEmbedded, "the page's index.html is not embedded"},
      {AppError::StartupThread, "cannot create the start-up thread"},
      {AppError::AssetDamaged, "embedded asset {} is damaged"},
      {AppError::UnknownArgType, "unknown argument type"},
      {AppError::InvalidArgs, "invalid args `{}` for command `{}`: {}"},
      {AppError::BadTorMode, "❌ Mode Tor invalide : « own » ou « existing » attendu"},
      {AppError::BadPageCall, "❌ Requête IPC invalide : {}"},
      {AppError::ForeignPage, "❌ Origine non autorisée"},
  };
  return {"app", kTexts};
}
inline std::error_code make_error_code(AppError e) { return error_code_of(e); }

}  // namespace vorl::app

VORL_ERROR_ENUM(vorl::app::AppError);
