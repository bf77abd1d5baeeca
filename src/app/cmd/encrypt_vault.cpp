// The command encrypt_vault: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "vault/vault.h"

namespace vorl::app::cmd {

Command encrypt_vault() {
  return inline_cmd("encrypt_vault", {{"password", String}, {"keysJsonString", String}}, [](const Args& a) {
    return answer(vault::encrypt_vault(a.str("password"), a.str("keysJsonString")));
  });
}

}  // namespace vorl::app::cmd
