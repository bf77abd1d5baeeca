// The errors of the miner launcher, and the French text of each.
#pragma once

#include "base/error.h"

namespace vorl::launcher {

enum class LauncherError {
  WriteFailed = 1,  // {}: the system's text
  BadAddress,       // the VORL address is not hex
};

[[nodiscard]] ErrorTable<LauncherError> error_table(LauncherError);
inline std::error_code make_error_code(LauncherError e) { return error_code_of(e); }

}  // namespace vorl::launcher

VORL_ERROR_ENUM(vorl::launcher::LauncherError);
