// The table of every command the page may call: name, declared arguments (in order), and the
// handler. Inline commands run on the calling (main) thread; the others are tasks.
#include "app/registry.h"

#include "app/app_error.h"
#include "btc/check_btc_contract_exists.h"
#include "swap/claim_btc_swap.h"
#include "btc/get_btc_balance.h"
#include "swap/get_swap_status.h"
#include "btc/lightning.h"
#include "swap/refund_btc_swap.h"
#include "btc/send_btc.h"
#include "launcher/miner_script.h"
#include "ledger/balance.h"
#include "ledger/history.h"
#include "lottery/lottery.h"
#include "ledger/send_vorlcoin.h"
#include "swap/btc_htlc.h"
#include "swap/cancel_order.h"
#include "swap/claim_vorlcoin_swap.h"
#include "swap/get_active_swaps.h"
#include "swap/get_dark_pool.h"
#include "swap/refund_vorlcoin_swap.h"
#include "swap/submit_order.h"
#include "vault/generate_wallet.h"
#include "ledger/network_queries.h"
#include "vault/vault.h"
#include "settings/network_settings.h"
#include "node/node_reach.h"
#include "tor/tor_status.h"

namespace vorl::app {
namespace {

// Turns a typed result into the JSON answer.
template <class T>
Result<Json> answer(Result<T> r) {
  if (!r) return fail(std::move(r.error()));
  return Json(std::move(*r));
}
Result<Json> answer(Status r) {
  if (!r) return fail(std::move(r.error()));
  return Json(nullptr);
}
Result<Json> answer(Result<vault::WalletKeys> r) {
  if (!r) return fail(std::move(r.error()));
  return to_json(*r);
}

Command inline_cmd(std::string name, std::vector<ArgSpec> args, InlineHandler h) {
  return Command{std::move(name), std::move(args), std::move(h), nullptr};
}
Command task_cmd(std::string name, std::vector<ArgSpec> args, TaskHandler h) {
  return Command{std::move(name), std::move(args), nullptr, std::move(h)};
}

using enum ArgType;

// What the network panel shows: the settings in force (empty texts: the built-in values), the
// built-in values themselves, what the last reading of the file refused, and which bridge
// programs are installed.
Json network_settings_answer() {
  const settings::Loaded loaded = settings::current();
  Json defaults = Json::object();
  defaults["node_host"] = config::default_node_host();
  defaults["esplora_primary"] = config::default_esplora_primary();
  defaults["esplora_fallback"] = config::default_esplora_fallback();
  const auto socks = config::default_tor_socks();
  defaults["tor_mode"] = socks ? "existing" : "own";
  defaults["tor_socks"] = socks ? socks->host + ":" + std::to_string(socks->port) : "";
  Json programs = Json::object();
  programs["obfs4"] = settings::bridge_program_installed("obfs4");
  programs["snowflake"] = settings::bridge_program_installed("snowflake");
  Json out = Json::object();
  out["settings"] = settings::to_json(loaded.values);
  out["defaults"] = std::move(defaults);
  out["errors"] = loaded.errors;
  out["bridge_programs"] = std::move(programs);
  return out;
}

Result<Json> set_network_settings(const Args& a) {
  settings::NetworkSettings s;
  s.node_host = a.str("nodeHost");
  s.esplora_primary = a.str("esploraPrimary");
  s.esplora_fallback = a.str("esploraFallback");
  const std::string& mode = a.str("torMode");
  if (mode == "own") s.tor_mode = settings::TorMode::Own;
  else if (mode == "existing") s.tor_mode = settings::TorMode::Existing;
  else return fail(AppError::BadTorMode);
  s.tor_socks = a.str("torSocks");
  auto bridges = settings::check_bridge_lines(a.str("bridges"));
  if (!bridges) return fail(bridges.error());
  s.bridges = std::move(*bridges);
  if (auto saved = settings::save(std::move(s)); !saved) return fail(saved.error());
  return network_settings_answer();
}

std::vector<Command> build() {
  std::vector<Command> t;
  // The CMake project's version: the package's version and this answer are the same text.
  t.push_back(inline_cmd("get_version", {}, [](const Args&) -> Result<Json> { return Json(VORL_VERSION); }));
  t.push_back(inline_cmd("vault_exists", {}, [](const Args&) { return answer(vault::vault_exists()); }));
  t.push_back(inline_cmd("encrypt_vault", {{"password", String}, {"keysJsonString", String}}, [](const Args& a) {
    return answer(vault::encrypt_vault(a.str("password"), a.str("keysJsonString")));
  }));
  t.push_back(task_cmd("unlock_vault", {{"password", String}}, [](const Args& a) -> asio::awaitable<Result<Json>> {
    co_return answer(vault::unlock_vault(a.str("password")));
  }));
  t.push_back(inline_cmd("destroy_vault", {}, [](const Args&) { return answer(vault::destroy_vault()); }));
  t.push_back(task_cmd("generate_pro_wallet", {{"phraseOption", OptString}}, [](const Args& a) -> asio::awaitable<Result<Json>> {
    const auto phrase = a.opt_str("phraseOption");
    auto keys = vault::generate_pro_wallet(phrase);
    // A new wallet's coins are all to come: its scans start at the node's height of now.
    if (keys && !phrase) keys->start_height = co_await ledger::start_height_for_new_wallet();
    co_return answer(std::move(keys));
  }));
  t.push_back(task_cmd("phrase_restores_keys", {{"keys", Keys}}, [](const Args& a) -> asio::awaitable<Result<Json>> {
    co_return answer(vault::phrase_restores_keys(a.keys("keys")));
  }));
  t.push_back(task_cmd("get_network_info", {}, [](const Args&) -> asio::awaitable<Result<Json>> {
    co_return co_await ledger::get_network_info();
  }));
  t.push_back(task_cmd("get_total_supply", {}, [](const Args&) -> asio::awaitable<Result<Json>> {
    co_return answer(co_await ledger::get_total_supply());
  }));
  t.push_back(task_cmd("get_vorl_balance", {{"keys", Keys}}, [](const Args& a) -> asio::awaitable<Result<Json>> {
    co_return answer(co_await ledger::get_vorl_balance(a.keys("keys")));
  }));
  t.push_back(task_cmd("get_history", {{"keys", Keys}}, [](const Args& a) -> asio::awaitable<Result<Json>> {
    co_return co_await ledger::get_history(a.keys("keys"));
  }));
  t.push_back(task_cmd("get_current_jackpot", {}, [](const Args&) -> asio::awaitable<Result<Json>> {
    co_return answer(co_await lottery::get_current_jackpot());
  }));
  t.push_back(task_cmd("send_vorlcoin",
                       {{"recipientKyberHex", String}, {"amount", Number}, {"senderDilithiumSecretHex", String},
                        {"senderDilithiumPublicHex", String}, {"senderKyberSecretHex", String},
                        {"senderKyberPublicHex", String}, {"htlcHashHex", OptString}, {"htlcTimeout", OptU64}},
                       [](const Args& a) -> asio::awaitable<Result<Json>> {
                         ledger::SendRequest r{a.str("recipientKyberHex"),        a.num("amount"),
                                           a.str("senderDilithiumSecretHex"), a.str("senderDilithiumPublicHex"),
                                           a.str("senderKyberSecretHex"),     a.str("senderKyberPublicHex"),
                                           a.opt_str("htlcHashHex"),          a.opt_u64("htlcTimeout")};
                         co_return answer(co_await ledger::send_vorlcoin(std::move(r)));
                       }));
  t.push_back(task_cmd("buy_lottery_ticket",
                       {{"senderDilithiumSecretHex", String}, {"senderDilithiumPublicHex", String},
                        {"senderKyberSecretHex", String}, {"senderKyberPublicHex", String}},
                       [](const Args& a) -> asio::awaitable<Result<Json>> {
                         lottery::TicketRequest r{a.str("senderDilithiumSecretHex"), a.str("senderDilithiumPublicHex"),
                                                  a.str("senderKyberSecretHex"), a.str("senderKyberPublicHex")};
                         co_return answer(co_await lottery::buy_lottery_ticket(std::move(r)));
                       }));
  t.push_back(task_cmd("submit_order",
                       {{"orderType", String}, {"amount", Number}, {"price", Number}, {"btcAddress", String},
                        {"btcPubkey", String}, {"vorlAddress", String}},
                       [](const Args& a) -> asio::awaitable<Result<Json>> {
                         swap::OrderRequest r{a.str("orderType"),  a.num("amount"),    a.num("price"),
                                              a.str("btcAddress"), a.str("btcPubkey"), a.str("vorlAddress")};
                         co_return answer(co_await swap::submit_order(std::move(r)));
                       }));
  t.push_back(task_cmd("cancel_order", {{"orderId", String}}, [](const Args& a) -> asio::awaitable<Result<Json>> {
    co_return answer(co_await swap::cancel_order(a.str("orderId")));
  }));
  t.push_back(task_cmd("get_dark_pool", {}, [](const Args&) -> asio::awaitable<Result<Json>> {
    co_return co_await swap::get_dark_pool();
  }));
  t.push_back(task_cmd("get_active_swaps", {{"btcAddress", String}, {"vorlAddress", String}},
                       [](const Args& a) -> asio::awaitable<Result<Json>> {
                         co_return co_await swap::get_active_swaps(a.str("btcAddress"), a.str("vorlAddress"));
                       }));
  t.push_back(task_cmd("claim_vorlcoin_swap",
                       {{"secret", String}, {"hash", String}, {"vorlAddress", String}, {"amount", Number}},
                       [](const Args& a) -> asio::awaitable<Result<Json>> {
                         co_return answer(co_await swap::claim_vorlcoin_swap(a.str("secret"), a.str("hash"),
                                                                             a.str("vorlAddress"), a.num("amount")));
                       }));
  t.push_back(task_cmd("refund_vorlcoin_swap",
                       {{"hash", String}, {"vorlAddress", String}, {"amount", Number}, {"kyberSecretHex", OptString}},
                       [](const Args& a) -> asio::awaitable<Result<Json>> {
                         co_return answer(co_await swap::refund_vorlcoin_swap(a.str("hash"), a.str("vorlAddress"),
                                                                              a.num("amount"),
                                                                              a.opt_str("kyberSecretHex").value_or("")));
                       }));
  t.push_back(task_cmd("create_btc_htlc",
                       {{"buyerPubkeyHex", String}, {"sellerPubkeyHex", String}, {"secretHex", String}, {"locktime", U32}},
                       [](const Args& a) -> asio::awaitable<Result<Json>> {
                         co_return answer(swap::create_btc_htlc(a.str("buyerPubkeyHex"), a.str("sellerPubkeyHex"),
                                                                a.str("secretHex"), a.u32("locktime")));
                       }));
  t.push_back(task_cmd("check_btc_contract_exists", {{"htlcHash", String}}, [](const Args& a) -> asio::awaitable<Result<Json>> {
    co_return answer(co_await btc::check_btc_contract_exists(a.str("htlcHash")));
  }));
  t.push_back(task_cmd("claim_btc_swap",
                       {{"masterSeedHex", String}, {"htlcAddress", String}, {"secretHex", String},
                        {"buyerPubkeyHex", String}, {"sellerPubkeyHex", String}},
                       [](const Args& a) -> asio::awaitable<Result<Json>> {
                         swap::ClaimRequest r{a.str("masterSeedHex"), a.str("htlcAddress"), a.str("secretHex"),
                                             a.str("buyerPubkeyHex"), a.str("sellerPubkeyHex")};
                         co_return answer(co_await swap::claim_btc_swap(std::move(r)));
                       }));
  t.push_back(task_cmd("refund_btc_swap",
                       {{"masterSeedHex", String}, {"htlcAddress", String}, {"secretHex", String},
                        {"buyerPubkeyHex", String}, {"sellerPubkeyHex", String}},
                       [](const Args& a) -> asio::awaitable<Result<Json>> {
                         swap::RefundRequest r{a.str("masterSeedHex"), a.str("htlcAddress"), a.str("secretHex"),
                                              a.str("buyerPubkeyHex"), a.str("sellerPubkeyHex")};
                         co_return answer(co_await swap::refund_btc_swap(std::move(r)));
                       }));
  t.push_back(task_cmd("get_swap_status",
                       {{"swaps", Swaps}, {"btcPubkeyHex", String}, {"vorlAddress", String}, {"kyberSecretHex", OptString}},
                       [](const Args& a) -> asio::awaitable<Result<Json>> {
                         swap::SwapStatusRequest r{a.swaps("swaps"), a.str("btcPubkeyHex"), a.str("vorlAddress"),
                                                  a.opt_str("kyberSecretHex").value_or("")};
                         co_return co_await swap::get_swap_status(std::move(r));
                       }));
  t.push_back(task_cmd("get_btc_balance", {{"masterSeedHex", String}}, [](const Args& a) -> asio::awaitable<Result<Json>> {
    co_return answer(co_await btc::get_btc_balance(a.str("masterSeedHex")));
  }));
  t.push_back(task_cmd("send_btc_direct", {{"masterSeedHex", String}, {"recipientAddress", String}, {"amountBtc", Number}},
                       [](const Args& a) -> asio::awaitable<Result<Json>> {
                         co_return answer(co_await btc::send_btc_direct(a.str("masterSeedHex"),
                                                                        a.str("recipientAddress"), a.num("amountBtc")));
                       }));
  t.push_back(task_cmd("send_btc_to_htlc", {{"masterSeedHex", String}, {"htlcAddress", String}, {"amountBtc", Number}},
                       [](const Args& a) -> asio::awaitable<Result<Json>> {
                         co_return answer(co_await btc::send_btc_to_htlc(a.str("masterSeedHex"), a.str("htlcAddress"),
                                                                         a.num("amountBtc")));
                       }));
  t.push_back(task_cmd("create_lightning_invoice",
                       {{"masterSeedHex", String}, {"amountSats", U64}, {"description", String}},
                       [](const Args& a) -> asio::awaitable<Result<Json>> {
                         co_return answer(co_await btc::create_lightning_invoice(
                             a.str("masterSeedHex"), a.u64("amountSats"), a.str("description")));
                       }));
  t.push_back(task_cmd("pay_lightning_invoice", {{"masterSeedHex", String}, {"invoice", String}},
                       [](const Args& a) -> asio::awaitable<Result<Json>> {
                         co_return answer(co_await btc::pay_lightning_invoice(a.str("masterSeedHex"), a.str("invoice")));
                       }));
  t.push_back(task_cmd("get_lightning_balance", {{"masterSeedHex", String}},
                       [](const Args& a) -> asio::awaitable<Result<Json>> {
                         co_return answer(co_await btc::get_lightning_balance(a.str("masterSeedHex")));
                       }));
  t.push_back(inline_cmd("save_miner_script", {{"os", String}, {"address", String}}, [](const Args& a) {
    return answer(launcher::save_miner_script(a.str("os"), a.str("address")));
  }));
  t.push_back(inline_cmd("get_tor_status", {}, [](const Args&) -> Result<Json> { return to_json(tor::last_tor_status()); }));
  t.push_back(inline_cmd("get_node_status", {}, [](const Args&) -> Result<Json> { return to_json(node::current_node_status()); }));
  t.push_back(inline_cmd("get_network_settings", {}, [](const Args&) -> Result<Json> { return network_settings_answer(); }));
  t.push_back(task_cmd("set_network_settings",
                       {{"nodeHost", String}, {"esploraPrimary", String}, {"esploraFallback", String},
                        {"torMode", String}, {"torSocks", String}, {"bridges", String}},
                       [](const Args& a) -> asio::awaitable<Result<Json>> { co_return set_network_settings(a); }));
  return t;
}

}  // namespace

const std::vector<Command>& commands() {
  static const std::vector<Command> table = build();
  return table;
}

}  // namespace vorl::app
