// The table of every command the page may call, one line each, in the order of the listing;
// each command is a file of app/cmd named after it, which declares its arguments (in
// order) beside its handler. Inline commands run on the calling (main) thread; the others
// are tasks.
#include "app/registry.h"

#include "app/cmd/commands.h"

namespace vorl::app {
namespace {

std::vector<Command> build() {
  return {
      cmd::get_version(),
      cmd::vault_exists(),
      cmd::encrypt_vault(),
      cmd::unlock_vault(),
      cmd::destroy_vault(),
      cmd::generate_pro_wallet(),
      cmd::phrase_restores_keys(),
      cmd::get_network_info(),
      cmd::get_total_supply(),
      cmd::get_vorl_balance(),
      cmd::get_history(),
      cmd::get_current_jackpot(),
      cmd::send_vorlcoin(),
      cmd::buy_lottery_ticket(),
      cmd::submit_order(),
      cmd::cancel_order(),
      cmd::get_dark_pool(),
      cmd::get_active_swaps(),
      cmd::claim_vorlcoin_swap(),
      cmd::refund_vorlcoin_swap(),
      cmd::create_btc_htlc(),
      cmd::check_btc_contract_exists(),
      cmd::claim_btc_swap(),
      cmd::refund_btc_swap(),
      cmd::get_swap_status(),
      cmd::get_btc_balance(),
      cmd::send_btc_direct(),
      cmd::send_btc_to_htlc(),
      cmd::create_lightning_invoice(),
      cmd::pay_lightning_invoice(),
      cmd::get_lightning_balance(),
      cmd::save_miner_script(),
      cmd::get_tor_status(),
      cmd::get_node_status(),
      cmd::get_network_settings(),
      cmd::set_network_settings(),
  };
}

}  // namespace

const std::vector<Command>& commands() {
  // Built on the first call, and C++ guarantees one initialisation even if several threads arrive
  // together. The table is const and never rebuilt, so references to its entries stay valid once
  // handed out.
  static const std::vector<Command> table = build();
  return table;
}

}  // namespace vorl::app
