// The command get_network_settings: its arguments and its handler.
#include "app/cmd/command_kit.h"

namespace vorl::app::cmd {

Command get_network_settings() {
  return inline_cmd("get_network_settings", {}, [](const Args&) -> Result<Json> { return network_settings_answer(); });
}

}  // namespace vorl::app::cmd
