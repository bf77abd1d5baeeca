// The command buy_lottery_ticket: its arguments and its handler.
#include "app/cmd/shared_commands.h"

#include "lottery/lottery.h"

namespace vorl::app::cmd {

// The handler reads a only before the co_await: the sender's keys go into r, and r is then handed
// over to the purchase.
Command buy_lottery_ticket() {
  return task_cmd("buy_lottery_ticket", joined_args({kSenderKeyArgs}),
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    lottery::TicketRequest r;
                    read_sender_keys(a, r);
                    co_return answer(co_await lottery::buy_lottery_ticket(std::move(r)));
                  });
}

}  // namespace vorl::app::cmd
