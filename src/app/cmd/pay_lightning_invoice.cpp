// The command pay_lightning_invoice: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "btc/lightning.h"

namespace vorl::app::cmd {

Command pay_lightning_invoice() {
  return task_cmd("pay_lightning_invoice", {{"masterSeedHex", String}, {"invoice", String}},
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    co_return answer(co_await btc::pay_lightning_invoice(a.str("masterSeedHex"), a.str("invoice")));
                  });
}

}  // namespace vorl::app::cmd
