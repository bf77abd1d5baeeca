// The command send_btc_to_htlc: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "swap/send_btc_to_htlc.h"

namespace vorl::app::cmd {

Command send_btc_to_htlc() {
  return task_cmd("send_btc_to_htlc", {{"masterSeedHex", String}, {"htlcAddress", String}, {"amountBtc", Number}},
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    co_return answer(co_await swap::send_btc_to_htlc(a.str("masterSeedHex"), a.str("htlcAddress"),
                                                                     a.num("amountBtc")));
                  });
}

}  // namespace vorl::app::cmd
