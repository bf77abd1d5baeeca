// The command get_network_info: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "ledger/network_queries.h"

namespace vorl::app::cmd {

Command get_network_info() {
  return task_cmd("get_network_info", {},
                  [](const Args&) -> asio::awaitable<Result<Json>> { co_return co_await ledger::get_network_info(); });
}

}  // namespace vorl::app::cmd
