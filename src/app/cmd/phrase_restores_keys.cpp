// The command phrase_restores_keys: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "vault/generate_wallet.h"

namespace vorl::app::cmd {

Command phrase_restores_keys() {
  return task_cmd("phrase_restores_keys", {{"keys", Keys}}, [](const Args& a) -> asio::awaitable<Result<Json>> {
    co_return answer(vault::phrase_restores_keys(a.keys("keys")));
  });
}

}  // namespace vorl::app::cmd
