// The command refund_btc_swap: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "swap/refund_btc_swap.h"

namespace vorl::app::cmd {

Command refund_btc_swap() {
  return task_cmd("refund_btc_swap",
                  {{"masterSeedHex", String},
                   {"htlcAddress", String},
                   {"secretHex", String},
                   {"buyerPubkeyHex", String},
                   {"sellerPubkeyHex", String}},
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    swap::RefundRequest r{a.str("masterSeedHex"), a.str("htlcAddress"), a.str("secretHex"),
                                          a.str("buyerPubkeyHex"), a.str("sellerPubkeyHex")};
                    co_return answer(co_await swap::refund_btc_swap(std::move(r)));
                  });
}

}  // namespace vorl::app::cmd
