// The command claim_btc_swap: its arguments and its handler, those of every contract spend.
#include "app/cmd/shared_commands.h"

#include "swap/claim_btc_swap.h"

namespace vorl::app::cmd {

Command claim_btc_swap() { return contract_spend_cmd<swap::claim_btc_swap>("claim_btc_swap"); }

}  // namespace vorl::app::cmd
