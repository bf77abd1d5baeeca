// The command get_node_status: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "node/node_reach.h"

namespace vorl::app::cmd {

Command get_node_status() {
  return inline_cmd("get_node_status", {},
                    [](const Args&) -> Result<Json> { return to_json(node::current_node_status()); });
}

}  // namespace vorl::app::cmd
