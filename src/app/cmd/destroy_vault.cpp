// The command destroy_vault: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "vault/vault.h"

namespace vorl::app::cmd {

Command destroy_vault() {
  return inline_cmd("destroy_vault", {}, [](const Args&) { return answer(vault::destroy_vault()); });
}

}  // namespace vorl::app::cmd
