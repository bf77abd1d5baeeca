// The command get_btc_balance: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "btc/get_btc_balance.h"

namespace vorl::app::cmd {

Command get_btc_balance() {
  return task_cmd("get_btc_balance", {{"masterSeedHex", String}}, [](const Args& a) -> asio::awaitable<Result<Json>> {
    co_return answer(co_await btc::get_btc_balance(a.str("masterSeedHex")));
  });
}

}  // namespace vorl::app::cmd
