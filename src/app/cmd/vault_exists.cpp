// The command vault_exists: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "vault/vault.h"

namespace vorl::app::cmd {

Command vault_exists() {
  return inline_cmd("vault_exists", {}, [](const Args&) { return answer(vault::vault_exists()); });
}

}  // namespace vorl::app::cmd
