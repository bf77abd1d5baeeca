/*
 * Maps each command name to the label of the answer it gives on success, using one constant table
 * that both functions read. Lookup walks the table in order, and the count is the table's length.
 * Nothing here checks the labels against the handlers, so a command's entry must be changed
 * together with its answer.
 */
#include "app/command_results.h"

#include <array>
#include <utility>

namespace vorl::app {
namespace {

// The size is written by hand: a 37th entry without raising it does not compile, while a size too
// large leaves empty pairs that are counted and match an empty name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 36> kResults{{
    {"get_version", "Text"},
    {"vault_exists", "Boolean"},
    {"encrypt_vault", "Null"},
    {"unlock_vault", "Keys"},
    {"destroy_vault", "Text"},
    {"generate_pro_wallet", "Keys"},
    {"phrase_restores_keys", "Boolean"},
    {"get_network_info", "Json"},
    {"get_total_supply", "Number"},
    {"get_vorl_balance", "Number"},
    {"get_history", "History"},
    {"get_current_jackpot", "Number"},
    {"send_vorlcoin", "Text"},
    {"buy_lottery_ticket", "Text"},
    {"submit_order", "Null"},
    {"cancel_order", "Text"},
    {"get_dark_pool", "Orders"},
    {"get_active_swaps", "Swaps"},
    {"claim_vorlcoin_swap", "Text"},
    {"refund_vorlcoin_swap", "Text"},
    {"create_btc_htlc", "Text"},
    {"check_btc_contract_exists", "Boolean"},
    {"claim_btc_swap", "Text"},
    {"refund_btc_swap", "Text"},
    {"get_swap_status", "SwapStatuses"},
    {"get_btc_balance", "Number"},
    {"send_btc_direct", "Text"},
    {"send_btc_to_htlc", "Text"},
    {"create_lightning_invoice", "Text"},
    {"pay_lightning_invoice", "Text"},
    {"get_lightning_balance", "Number"},
    {"save_miner_script", "Text"},
    {"get_tor_status", "TorStatus"},
    {"get_node_status", "Json"},
    {"get_network_settings", "NetworkSettings"},
    {"set_network_settings", "NetworkSettings"},
}};

}  // namespace

// The returned view points at a string literal, so it stays valid for the whole process.
std::optional<std::string_view> result_type(std::string_view command) {
  for (const auto& [name, type] : kResults)
    if (name == command) return type;
  return std::nullopt;
}

std::size_t result_type_count() { return kResults.size(); }

}  // namespace vorl::app
