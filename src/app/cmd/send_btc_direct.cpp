// The command send_btc_direct: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "btc/send_btc.h"

namespace vorl::app::cmd {

Command send_btc_direct() {
  return task_cmd("send_btc_direct", {{"masterSeedHex", String}, {"recipientAddress", String}, {"amountBtc", Number}},
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    co_return answer(co_await btc::send_btc_direct(a.str("masterSeedHex"), a.str("recipientAddress"),
                                                                   a.num("amountBtc")));
                  });
}

}  // namespace vorl::app::cmd
