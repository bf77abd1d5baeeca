// The errors of the vault and the wallet's own files and keys, and the French text of each.
// The vault's texts keep the prefixes the page has always shown: "🔒 Erreur Cryptographique : ",
// "💾 Erreur Disque/Fichier : ", "🏦 Erreur Coffre-Fort : ", "🧩 Erreur Données : ".
#pragma once

#include "base/error.h"

namespace vorl::vault {

enum class VaultError {
  SealFailed = 1,         // AES-256-GCM or the key derivation failed while sealing
  FileError,              // {}: the system's text
  Corrupt,                // shorter than its header
  WrongPassword,          // the password, or the file was altered
  NotUtf8,                // the opened record is not UTF-8
  BadRecord,              // {}: why the record is not a key record
  CannotDelete,
  NoDataFolder,           // neither XDG_DATA_HOME nor a home folder
  CannotCreateFolder,
  BadPhrase,
  BadSeed,                // the phrase's seed is not 64 bytes
  MissingField,           // {}: the key record's member
};

[[nodiscard]] ErrorTable<VaultError> error_table(VaultError);
inline std::error_code make_error_code(VaultError e) { return error_code_of(e); }

}  // namespace vorl::vault

VORL_ERROR_ENUM(vorl::vault::VaultError);
