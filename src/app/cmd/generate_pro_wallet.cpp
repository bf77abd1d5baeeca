// The command generate_pro_wallet: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "ledger/network_queries.h"
#include "vault/generate_wallet.h"

namespace vorl::app::cmd {

Command generate_pro_wallet() {
  return task_cmd("generate_pro_wallet", {{"phraseOption", OptString}},
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    const auto phrase = a.opt_str("phraseOption");
                    auto keys = vault::generate_pro_wallet(phrase);
    // A new wallet's coins are all to come: its scans start at the node's height of now.
                    if (keys && !phrase) keys->start_height = co_await ledger::start_height_for_new_wallet();
                    co_return answer(std::move(keys));
                  });
}

}  // namespace vorl::app::cmd
