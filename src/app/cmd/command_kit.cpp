/*
 * Gives command files their shared parts: wrapping handlers into Command records, turning typed
 * results into JSON, and assembling the network panel's data. Errors pass through the answer
 * overloads unchanged.
 */
#include "app/cmd/command_kit.h"

namespace vorl::app::cmd {

// A Status carries no value, so success is answered with JSON null.
Result<Json> answer(Status r) {
  if (!r) return fail(std::move(r.error()));
  return Json(nullptr);
}

Result<Json> answer(Result<vault::WalletKeys> r) {
  if (!r) return fail(std::move(r.error()));
  return to_json(*r);
}

Command inline_cmd(std::string name, std::vector<ArgSpec> args, InlineHandler h) {
  // Exactly one of the two handler slots is filled, here the inline one; task_cmd leaves that one
  // null and fills the other.
  return Command{std::move(name), std::move(args), std::move(h), nullptr};
}

Command task_cmd(std::string name, std::vector<ArgSpec> args, TaskHandler h) {
  return Command{std::move(name), std::move(args), nullptr, std::move(h)};
}

Json network_settings_answer() {
  // Taken once, so the settings and the errors below come from the same snapshot.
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

}  // namespace vorl::app::cmd
