// The command get_lightning_balance: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "btc/lightning.h"

namespace vorl::app::cmd {

Command get_lightning_balance() {
  return task_cmd("get_lightning_balance", {{"masterSeedHex", String}},
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    co_return answer(co_await btc::get_lightning_balance(a.str("masterSeedHex")));
                  });
}

}  // namespace vorl::app::cmd
