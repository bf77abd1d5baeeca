/*
 * Picks a base folder from the environment, read afresh at each call; the folder is neither
 * created nor checked to exist.
 */
#include "base/user_dirs.h"

#include <cstdlib>

namespace vorl {

std::optional<std::filesystem::path> xdg_base_dir(const char* xdg_variable, std::string_view home_fallback) {
  if (const char* xdg = std::getenv(xdg_variable); xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg);
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    return std::filesystem::path(home) / home_fallback;
  return std::nullopt;
}

}  // namespace vorl
