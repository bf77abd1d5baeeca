// The command get_active_swaps: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "swap/get_active_swaps.h"

namespace vorl::app::cmd {

Command get_active_swaps() {
  return task_cmd("get_active_swaps", {{"btcAddress", String}, {"vorlAddress", String}},
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    co_return co_await swap::get_active_swaps(a.str("btcAddress"), a.str("vorlAddress"));
                  });
}

}  // namespace vorl::app::cmd
