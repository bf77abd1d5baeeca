// The command refund_vorlcoin_swap: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "swap/refund_vorlcoin_swap.h"

namespace vorl::app::cmd {

Command refund_vorlcoin_swap() {
  // As a task it is spawned on the runtime, so the refund can be awaited without holding up the
  // thread that dispatched it.
  return task_cmd(
      "refund_vorlcoin_swap",
      {{"hash", String}, {"vorlAddress", String}, {"amount", Number}, {"kyberSecretHex", OptString}},
      [](const Args& a) -> asio::awaitable<Result<Json>> {
        // A missing kyberSecretHex becomes an empty text here, so the swap code cannot tell it
        // from one sent empty.
        co_return answer(co_await swap::refund_vorlcoin_swap(a.str("hash"), a.str("vorlAddress"), a.num("amount"),
                                                             a.opt_str("kyberSecretHex").value_or("")));
      });
}

}  // namespace vorl::app::cmd
