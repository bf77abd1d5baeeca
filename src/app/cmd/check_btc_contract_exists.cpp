// The command check_btc_contract_exists: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "btc/check_btc_contract_exists.h"

namespace vorl::app::cmd {

Command check_btc_contract_exists() {
  return task_cmd("check_btc_contract_exists", {{"htlcHash", String}},
                  [](const Args& a) -> asio::awaitable<Result<Json>> {
                    co_return answer(co_await btc::check_btc_contract_exists(a.str("htlcHash")));
                  });
}

}  // namespace vorl::app::cmd
