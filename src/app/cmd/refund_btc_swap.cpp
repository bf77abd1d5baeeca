// The command refund_btc_swap: its arguments and its handler, those of every contract spend.
#include "app/cmd/shared_commands.h"

#include "swap/refund_btc_swap.h"

namespace vorl::app::cmd {

Command refund_btc_swap() { return contract_spend_cmd<swap::refund_btc_swap>("refund_btc_swap"); }

}  // namespace vorl::app::cmd
