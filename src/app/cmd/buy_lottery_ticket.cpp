// The command buy_lottery_ticket: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "lottery/lottery.h"

namespace vorl::app::cmd {

Command buy_lottery_ticket() {
  return task_cmd("buy_lottery_ticket",
                  {{"senderDilithiumSecretHex", String},
                   {"senderDilithiumPublicHex", String},
                   {"senderKyberSecretHex", String},
                   {"senderKyberPublicHex", String}},
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    lottery::TicketRequest r{a.str("senderDilithiumSecretHex"), a.str("senderDilithiumPublicHex"),
                                             a.str("senderKyberSecretHex"), a.str("senderKyberPublicHex")};
                    co_return answer(co_await lottery::buy_lottery_ticket(std::move(r)));
                  });
}

}  // namespace vorl::app::cmd
