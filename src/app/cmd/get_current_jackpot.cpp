// The command get_current_jackpot: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "lottery/lottery.h"

namespace vorl::app::cmd {

Command get_current_jackpot() {
  return task_cmd("get_current_jackpot", {}, [](const Args&) -> asio::awaitable<Result<Json>> {
    co_return answer(co_await lottery::get_current_jackpot());
  });
}

}  // namespace vorl::app::cmd
