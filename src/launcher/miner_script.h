// Export of a start script for the separate mining node program `vorlcoin_core`: a shell script
// for Linux or a batch file for Windows, written where the user is likely to look.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vorl::launcher {

// True for `os` exactly "linux" (case-sensitive): the shell script; anything else: the batch file.
[[nodiscard]] bool is_linux(std::string_view os);

// The file's text for `address`, with `host` the seed node's onion host (port 8000). Lines end
// with a single line feed in both forms. `address` must be hexadecimal, as save_miner_script
// checks first: it goes on a command line, so any other text stops the process (every build).
[[nodiscard]] std::string miner_script_text(std::string_view os, std::string_view address, std::string_view host);

// Where a fresh private folder is made when no other folder can be trusted.
inline constexpr const char* kPrivateFolderParent = "/tmp";

// True for a real directory (not a symbolic link) owned by this user that neither its group nor
// others may write to: no one else can replace the script the user will run from it.
[[nodiscard]] bool is_private_folder(const std::filesystem::path& folder);

// The folder a script goes to: the first of "Downloads", "Téléchargements", "Desktop", "Bureau"
// under `base` that is_private_folder(), else `base` itself when it is one, else a new folder
// "vorlcoin-miner-XXXXXX" (mode 0700) in kPrivateFolderParent. Error: LauncherError::WriteFailed
// ("Erreur d'écriture : " + the system's text) when that folder cannot be made.
[[nodiscard]] Result<std::filesystem::path> miner_script_folder(const std::filesystem::path& base);

// `save_miner_script`: writes "start_miner.sh" (os "linux") or "start_miner.bat" into
// miner_script_folder(HOME, or "/tmp" when HOME is unset, empty or not UTF-8), replacing any
// earlier script atomically, with mode 0755; returns "Script généré avec succès dans :\n" + the
// file's path. The address ends up on a command line, so it must be hexadecimal (a VORL address
// is): otherwise LauncherError::BadAddress and nothing is written. A write failure gives
// LauncherError::WriteFailed.
[[nodiscard]] Result<std::string> save_miner_script(std::string_view os, std::string_view address);

}  // namespace vorl::launcher
