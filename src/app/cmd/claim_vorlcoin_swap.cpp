// The command claim_vorlcoin_swap: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "swap/claim_vorlcoin_swap.h"

namespace vorl::app::cmd {

// The accessors in the handler must agree with this list in key and type. amount is a Number, so a
// JSON integer 5 arrives as the double 5.0, while the text "5" is refused.
Command claim_vorlcoin_swap() {
  return task_cmd("claim_vorlcoin_swap",
                  {{"secret", String}, {"hash", String}, {"vorlAddress", String}, {"amount", Number}},
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    co_return answer(co_await swap::claim_vorlcoin_swap(a.str("secret"), a.str("hash"),
                                                                        a.str("vorlAddress"), a.num("amount")));
                  });
}

}  // namespace vorl::app::cmd
