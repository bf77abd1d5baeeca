// The command get_vorl_balance: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "ledger/balance.h"

namespace vorl::app::cmd {

Command get_vorl_balance() {
  return task_cmd("get_vorl_balance", {{"keys", Keys}}, [](const Args& a) -> asio::awaitable<Result<Json>> {
    co_return answer(co_await ledger::get_vorl_balance(a.keys("keys")));
  });
}

}  // namespace vorl::app::cmd
