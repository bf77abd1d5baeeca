// The command set_network_settings: its arguments and its handler.
#include "app/cmd/command_kit.h"

#include "app/app_error.h"
#include "settings/network_settings.h"

namespace vorl::app::cmd {

namespace {

// Builds the whole record before saving: a bad mode or bridge list returns early, and the stored
// settings stay as they were.
Result<Json> set_network_settings(const Args& a) {
  settings::NetworkSettings s;
  s.node_host = a.str("nodeHost");
  s.esplora_primary = a.str("esploraPrimary");
  s.esplora_fallback = a.str("esploraFallback");
  const std::string& mode = a.str("torMode");
  // The match is exact and case-sensitive: "own" is accepted, while "Own" or an empty text ends in
  // BadTorMode.
  if (mode == "own") s.tor_mode = settings::TorMode::Own;
  else if (mode == "existing") s.tor_mode = settings::TorMode::Existing;
  else return fail(AppError::BadTorMode);
  s.tor_socks = a.str("torSocks");
  auto bridges = settings::check_bridge_lines(a.str("bridges"));
  if (!bridges) return fail(bridges.error());
  // What is kept is the checker's result, not the raw text the page sent.
  s.bridges = std::move(*bridges);
  if (auto saved = settings::save(std::move(s)); !saved) return fail(saved.error());
  // Reached only after a successful save, which has already consumed s.
  return network_settings_answer();
}

}  // namespace

Command set_network_settings() {
  // The handler awaits nothing, but as a task its checks and its save run on the runtime.
  return task_cmd("set_network_settings",
                  {{"nodeHost", String},
                   {"esploraPrimary", String},
                   {"esploraFallback", String},
                   {"torMode", String},
                   {"torSocks", String},
                   {"bridges", String}},
                  [](const Args& a) -> asio::awaitable<Result<Json>> { co_return set_network_settings(a); });
}

}  // namespace vorl::app::cmd
