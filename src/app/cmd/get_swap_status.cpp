// The command get_swap_status: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "swap/get_swap_status.h"

namespace vorl::app::cmd {

// kyberSecretHex may be missing or null. Both decode to an empty optional, and value_or then gives
// the request a plain string, so it cannot tell the two apart. The other three arguments are
// required.
Command get_swap_status() {
  return task_cmd("get_swap_status",
                  {{"swaps", Swaps}, {"btcPubkeyHex", String}, {"vorlAddress", String}, {"kyberSecretHex", OptString}},
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    swap::SwapStatusRequest r{a.swaps("swaps"), a.str("btcPubkeyHex"), a.str("vorlAddress"),
                                              a.opt_str("kyberSecretHex").value_or("")};
                    co_return co_await swap::get_swap_status(std::move(r));
                  });
}

}  // namespace vorl::app::cmd
