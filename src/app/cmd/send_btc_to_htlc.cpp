// The command send_btc_to_htlc: its arguments and its handler, those of every Bitcoin payment.
#include "app/cmd/shared_commands.h"

#include "swap/send_btc_to_htlc.h"

namespace vorl::app::cmd {

Command send_btc_to_htlc() { return btc_payment_cmd<swap::send_btc_to_htlc, "htlcAddress">("send_btc_to_htlc"); }

}  // namespace vorl::app::cmd
