// The command create_btc_htlc: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "swap/btc_htlc.h"

namespace vorl::app::cmd {

// The contract is built without a co_await, so the handler never suspends although it is a task
// command. locktime is a U32, so 4294967296 fails in decoding, before this code.
Command create_btc_htlc() {
  return task_cmd("create_btc_htlc",
                  {{"buyerPubkeyHex", String}, {"sellerPubkeyHex", String}, {"secretHex", String}, {"locktime", U32}},
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    co_return answer(swap::create_btc_htlc(a.str("buyerPubkeyHex"), a.str("sellerPubkeyHex"),
                                                           a.str("secretHex"), a.u32("locktime")));
                  });
}

}  // namespace vorl::app::cmd
