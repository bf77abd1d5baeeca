// The command send_btc_direct: its arguments and its handler, those of every Bitcoin payment.
#include "app/cmd/shared_commands.h"

#include "btc/send_btc.h"

namespace vorl::app::cmd {

Command send_btc_direct() { return btc_payment_cmd<btc::send_btc_direct, "recipientAddress">("send_btc_direct"); }

}  // namespace vorl::app::cmd
