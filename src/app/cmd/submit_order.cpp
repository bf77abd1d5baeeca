// The command submit_order: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "swap/submit_order.h"

namespace vorl::app::cmd {

Command submit_order() {
  return task_cmd("submit_order",
                  {{"orderType", String},
                   {"amount", Number},
                   {"price", Number},
                   {"btcAddress", String},
                   {"btcPubkey", String},
                   {"vorlAddress", String}},
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    // Filled by position: this order must follow the members of OrderRequest. The
                    // last three are all texts, so swapping two of them would still compile and
                    // send the wrong values.
                    swap::OrderRequest r{a.str("orderType"),  a.num("amount"),    a.num("price"),
                                         a.str("btcAddress"), a.str("btcPubkey"), a.str("vorlAddress")};
                    // On success the page gets null, as the result table declares for
                    // submit_order; only an error carries a text.
                    co_return answer(co_await swap::submit_order(std::move(r)));
                  });
}

}  // namespace vorl::app::cmd
