// Where the wallet keeps its files: "VorlcoinWallet" (the build's wallet folder name, see
// config::wallet_folder_name) in the user's local data directory.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace vorl::vault {

inline constexpr const char* kVaultFileName = ".vorlcoin_vault";
inline constexpr const char* kSpendsFileName = ".vorlcoin_spends";
// The sealed record of the last ledger scan (ledger/scan_file.h): a cache, removed with the vault.
inline constexpr const char* kScanFileName = ".vorlcoin_scan";

// $XDG_DATA_HOME/VorlcoinWallet when XDG_DATA_HOME is absolute, else
// $HOME/.local/share/VorlcoinWallet (another name in a development build); created if nothing exists there, with its missing parents
// (0777 before the umask). The folder itself is kept at mode 0700 whatever the umask: made so,
// and an existing one of this user (a real folder, not a link) tightened to it. Nothing is
// cached. Errors: "Impossible de trouver le dossier
// AppData/Local" (no home), "Impossible de créer le dossier du wallet".
[[nodiscard]] Result<std::filesystem::path> get_wallet_dir();

// The user's home directory from HOME, else the password database; nullopt when neither has one.
[[nodiscard]] std::optional<std::filesystem::path> home_dir();

}  // namespace vorl::vault
