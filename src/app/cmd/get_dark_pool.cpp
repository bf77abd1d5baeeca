// The command get_dark_pool: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "swap/get_dark_pool.h"

namespace vorl::app::cmd {

Command get_dark_pool() {
  return task_cmd("get_dark_pool", {},
                  [](const Args&) -> asio::awaitable<Result<Json>> { co_return co_await swap::get_dark_pool(); });
}

}  // namespace vorl::app::cmd
