#include "vault/wallet_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace vorl {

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

Result<std::filesystem::path> get_wallet_dir() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    auto home = home_dir();
    if (!home) return fail("Impossible de trouver le dossier AppData/Local");
    base = *home / ".local" / "share";
  }
  std::filesystem::path dir = base / "VorlcoinWallet";
  std::error_code ec;
  // "Nothing exists there" includes a dangling link: creating would then fail, as it should.
  if (!std::filesystem::exists(std::filesystem::symlink_status(dir, ec))) {
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail("Impossible de créer le dossier du wallet");
  }
  return dir;
}

}  // namespace vorl
