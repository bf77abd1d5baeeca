// The command get_history: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "ledger/history.h"

namespace vorl::app::cmd {

Command get_history() {
  return task_cmd("get_history", {{"keys", Keys}}, [](const Args& a) -> asio::awaitable<Result<Json>> {
    co_return co_await ledger::get_history(a.keys("keys"));
  });
}

}  // namespace vorl::app::cmd
