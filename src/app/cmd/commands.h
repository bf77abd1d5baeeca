// The factories of the commands, one file of app/cmd each, named after its command.
#pragma once

#include "app/registry.h"

namespace vorl::app::cmd {

// A factory takes no arguments and returns its Command by value, so the caller owns it.
[[nodiscard]] Command get_version();
[[nodiscard]] Command vault_exists();
[[nodiscard]] Command encrypt_vault();
[[nodiscard]] Command unlock_vault();
[[nodiscard]] Command destroy_vault();
// With phraseOption null or missing, a wallet is created and its start height is asked from the
// node. With a phrase, that step is skipped.
[[nodiscard]] Command generate_pro_wallet();
[[nodiscard]] Command phrase_restores_keys();
[[nodiscard]] Command get_network_info();
[[nodiscard]] Command get_total_supply();
[[nodiscard]] Command get_vorl_balance();
[[nodiscard]] Command get_history();
[[nodiscard]] Command get_current_jackpot();
[[nodiscard]] Command send_vorlcoin();
[[nodiscard]] Command buy_lottery_ticket();
[[nodiscard]] Command submit_order();
[[nodiscard]] Command cancel_order();
// The swap code already yields JSON here, so its result is passed on without answer().
[[nodiscard]] Command get_dark_pool();
[[nodiscard]] Command get_active_swaps();
[[nodiscard]] Command claim_vorlcoin_swap();
[[nodiscard]] Command refund_vorlcoin_swap();
[[nodiscard]] Command create_btc_htlc();
[[nodiscard]] Command check_btc_contract_exists();
// Takes its arguments and handler from the shared contract_spend_cmd template.
[[nodiscard]] Command claim_btc_swap();
[[nodiscard]] Command refund_btc_swap();
[[nodiscard]] Command get_swap_status();
[[nodiscard]] Command get_btc_balance();
[[nodiscard]] Command send_btc_direct();
[[nodiscard]] Command send_btc_to_htlc();
[[nodiscard]] Command create_lightning_invoice();
[[nodiscard]] Command pay_lightning_invoice();
[[nodiscard]] Command get_lightning_balance();
[[nodiscard]] Command save_miner_script();
[[nodiscard]] Command get_tor_status();
[[nodiscard]] Command get_node_status();
// Runs inline and has no failing path of its own.
[[nodiscard]] Command get_network_settings();
[[nodiscard]] Command set_network_settings();

}  // namespace vorl::app::cmd
