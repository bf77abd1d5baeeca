// The command save_miner_script: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "launcher/miner_script.h"

namespace vorl::app::cmd {

Command save_miner_script() {
  return inline_cmd("save_miner_script", {{"os", String}, {"address", String}},
                    [](const Args& a) { return answer(launcher::save_miner_script(a.str("os"), a.str("address"))); });
}

}  // namespace vorl::app::cmd
