// The command cancel_order: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "swap/cancel_order.h"

namespace vorl::app::cmd {

Command cancel_order() {
  return task_cmd("cancel_order", {{"orderId", String}}, [](const Args& a) -> asio::awaitable<Result<Json>> {
    co_return answer(co_await swap::cancel_order(a.str("orderId")));
  });
}

}  // namespace vorl::app::cmd
