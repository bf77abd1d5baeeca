// The command get_tor_status: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "tor/tor_status.h"

namespace vorl::app::cmd {

Command get_tor_status() {
  return inline_cmd("get_tor_status", {}, [](const Args&) -> Result<Json> { return to_json(tor::last_tor_status()); });
}

}  // namespace vorl::app::cmd
