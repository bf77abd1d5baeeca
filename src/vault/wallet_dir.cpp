#include "vault/wallet_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "base/config.h"
#include "base/durable_file.h"
#include "vault/vault_error.h"

namespace vorl::vault {

std::optional<std::filesystem::path> home_dir() {
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return std::filesystem::path(h);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr && found->pw_dir != nullptr &&
      *found->pw_dir != '\0')
    return std::filesystem::path(found->pw_dir);
  return std::nullopt;
}

namespace {

// The folder holds the vault and the list of spent coins: no one else may list it. Its mode is
// set explicitly (the umask only ever takes bits away) and an older folder made 0755 is
// tightened; a link or a folder of another user is left as it is.
void keep_private(const std::filesystem::path& dir) {
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
  if ((st.st_mode & 07777) != kPrivateFolderMode) (void)::chmod(dir.c_str(), kPrivateFolderMode);
}

}  // namespace

Result<std::filesystem::path> get_wallet_dir() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    auto home = home_dir();
    if (!home) return fail(VaultError::NoDataFolder);
    base = *home / ".local" / "share";
  }
  std::filesystem::path dir = base / config::wallet_folder_name();
  std::error_code ec;
  // "Nothing exists there" includes a dangling link: creating would then fail, as it should.
  if (!std::filesystem::exists(std::filesystem::symlink_status(dir, ec))) {
    std::filesystem::create_directories(base, ec);
    if (ec) return fail(VaultError::CannotCreateFolder);
    // EEXIST: made meanwhile by another start, fine if it is a folder (not a dangling link).
    if (::mkdir(dir.c_str(), kPrivateFolderMode) != 0 && (errno != EEXIST || !std::filesystem::is_directory(dir, ec))) {
      return fail(VaultError::CannotCreateFolder);
    }
  }
  keep_private(dir);
  return dir;
}

}  // namespace vorl::vault
