// The CMake project's version: the package's version and this answer are the same text.
#include "app/cmd/command_kit.h"

namespace vorl::app::cmd {

Command get_version() {
  return inline_cmd("get_version", {}, [](const Args&) -> Result<Json> { return Json(VORL_VERSION); });
}

}  // namespace vorl::app::cmd
