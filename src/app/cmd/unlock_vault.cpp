// The command unlock_vault: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "vault/vault.h"

namespace vorl::app::cmd {

Command unlock_vault() {
  return task_cmd("unlock_vault", {{"password", String}}, [](const Args& a) -> asio::awaitable<Result<Json>> {
    co_return answer(vault::unlock_vault(a.str("password")));
  });
}

}  // namespace vorl::app::cmd
