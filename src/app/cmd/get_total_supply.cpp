// The command get_total_supply: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "ledger/network_queries.h"

namespace vorl::app::cmd {

Command get_total_supply() {
  return task_cmd("get_total_supply", {}, [](const Args&) -> asio::awaitable<Result<Json>> {
    co_return answer(co_await ledger::get_total_supply());
  });
}

}  // namespace vorl::app::cmd
