// The command create_lightning_invoice: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "btc/lightning.h"

namespace vorl::app::cmd {

// amountSats must be a JSON integer: 1.5 and "10" both fail in decoding. description is a String,
// not an OptString, so leaving it out or sending null is an error.
Command create_lightning_invoice() {
  return task_cmd("create_lightning_invoice", {{"masterSeedHex", String}, {"amountSats", U64}, {"description", String}},
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    co_return answer(co_await btc::create_lightning_invoice(a.str("masterSeedHex"), a.u64("amountSats"),
                                                                            a.str("description")));
                  });
}

}  // namespace vorl::app::cmd
