/*
 * Renders the start script of the mining node and saves it in a folder that other users cannot
 * write to. save_miner_script checks the address first, then picks the folder, then replaces the
 * file, so a bad address touches nothing on disk. System failures arrive as errno values, which
 * write_error turns into WriteFailed.
 */
#include "launcher/miner_script.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "base/check.h"
#include "base/config.h"
#include "base/durable_file.h"
#include "base/utf8.h"
#include "launcher/launcher_error.h"

namespace vorl::launcher {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kShownAddressChars = 15;
constexpr mode_t kScriptMode = 0755;

// The address goes unquoted onto a command line, where a space or semicolon would change the
// command. Empty text fails too: it would drop the argument and move the host into its place.
bool is_hex_address(std::string_view address) {
  if (address.empty()) return false;
  for (const char c : address) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// /tmp is normally writable by everyone, so it fails is_private_folder and leads to a fresh
// folder.
fs::path base_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0' || !is_valid_utf8(home)) return "/tmp";
  return fs::path(home);
}

Error write_error(int err) { return make_error(LauncherError::WriteFailed, std::generic_category().message(err)); }

}  // namespace

bool is_linux(std::string_view os) { return os == "linux"; }

std::string miner_script_text(std::string_view os, std::string_view address, std::string_view host) {
  VORL_ASSERT(is_hex_address(address));
  // Shortens only the greeting; an address under 15 characters is shown whole, and the command
  // line gets the full one.
  const std::string shown(address.substr(0, kShownAddressChars));
  const std::string a(address), h(host);
  if (is_linux(os)) {
    return "#!/bin/bash\n"
           "\n"
           "# Lancement du Nœud Vorlcoin\n"
           "echo \"🔥 Démarrage du Nœud pour " +
           shown +
           "...\"\n"
           "./vorlcoin_core 8001 " +
           a + " " + h + ":8000 --live\n";
  }
  return "@echo off\n"
         ":: Lancement du Nœud Vorlcoin\n"
         "echo 🔥 Demarrage du Noeud pour " +
         shown +
         "...\n"
         "vorlcoin_core.exe 8001 " +
         a + " " + h +
         ":8000 --live\n"
         "pause\n";
}

bool is_private_folder(const fs::path& folder) {
  // lstat describes a symbolic link itself, so a link to a directory fails S_ISDIR below.
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  // Modes 0700 and 0755 pass; 0775 fails on the group's write bit.
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

Result<fs::path> miner_script_folder(const fs::path& base) {
  for (const char* name : {"Downloads", "Téléchargements", "Desktop", "Bureau"}) {
    if (is_private_folder(base / name)) return base / name;
  }
  if (is_private_folder(base)) return base;
  // The sticky /tmp lets no one else rename or replace what this user creates in it.
  std::string fresh = std::string(kPrivateFolderParent) + "/vorlcoin-miner-XXXXXX";
  // mkdtemp overwrites the six X in place, so `fresh` then holds the real path.
  if (::mkdtemp(fresh.data()) == nullptr) return fail(write_error(errno));
  return fs::path(fresh);
}

Result<std::string> save_miner_script(std::string_view os, std::string_view address) {
  if (!is_hex_address(address)) {
    return fail(LauncherError::BadAddress);
  }
  const auto folder = miner_script_folder(base_folder());
  if (!folder) return fail(folder.error());
  const fs::path file = *folder / (is_linux(os) ? "start_miner.sh" : "start_miner.bat");
  // Through a temporary file renamed over the script: a reader never sees half a script, and a
  // symbolic link put at `file` is replaced, not followed. Executable for everyone, writable by
  // the owner only.
  if (const auto ec = replace_file_durably(file, miner_script_text(os, address, config::node_host()), kScriptMode)) {
    return fail(write_error(ec.value()));
  }
  return "Script généré avec succès dans :\n" + file.string();
}

}  // namespace vorl::launcher
