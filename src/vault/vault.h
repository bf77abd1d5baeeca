// The vault: the key record's JSON text sealed under a password, in ".vorlcoin_vault".
// File layout: salt (16) | nonce (12) | AES-256-GCM ciphertext and tag (n + 16).
// Key: PBKDF2-HMAC-SHA-256(password bytes as given, salt, 100,000 iterations, 32 bytes).
#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"
#include "vault/wallet_keys.h"

namespace vorl::vault {

inline constexpr unsigned kVaultKdfIterations = 100000;
// A sealed key record is about 20 KB; a larger file at the vault's path is not a vault and is
// not read into memory.
inline constexpr std::size_t kMaxVaultBytes = 1024 * 1024;

// True when anything (file or directory, links followed) exists at the vault path.
[[nodiscard]] Result<bool> vault_exists();

// Seals `keys_json_text` (not validated) under `password` and replaces the vault with
// replace_file_durably (base/durable_file.h): mode 0600 whatever the umask, and a failure, a
// kill or a power cut at any point leaves the old vault or the new one, whole. Secrets are
// wiped. A write error: VaultError::FileError ("💾 Erreur Disque/Fichier : " + the system's text).
[[nodiscard]] Status encrypt_vault(const std::string& password, const std::string& keys_json_text);

// Opens the vault with `password` and reads the record. Only a regular file of at most
// kMaxVaultBytes is read (a directory, a FIFO or a device at the path is an Io error, never
// waited on). Errors: VaultError::FileError, Corrupt, WrongPassword, NotUtf8, BadRecord.
[[nodiscard]] Result<WalletKeys> unlock_vault(const std::string& password);

// Deletes the vault, then the spent-output file and the scan file. Success texts:
// "Le coffre était déjà vide." / "🗑️ Coffre-fort nucléarisé avec succès. Adieu !"
[[nodiscard]] Result<std::string> destroy_vault();

}  // namespace vorl::vault
