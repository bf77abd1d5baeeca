// The network a user chooses: the node's onion host, the two Esplora bases and how Tor is
// reached (the wallet's own tor, optionally through bridges, or a Tor already running on this
// machine). Kept in $XDG_CONFIG_HOME/<wallet folder>/settings.json (else ~/.config/<wallet
// folder>/; the development build's folder is its own), mode 0600 in a 0700 folder, written
// only through replace_file_durably. Every value is checked: a bad one is refused with its
// French text and the built-in (build-time) value stays in force.
//
// File form (every member optional; a missing or empty one means the built-in value):
//   {"node_host":"….onion","esplora_primary":"https://…","esplora_fallback":"https://…",
//    "tor_mode":"own"|"existing","tor_socks":"127.0.0.1:9050","bridges":["obfs4 …", …]}
//
// Beside it, an optional "torrc" whose lines are appended, as they are, to the configuration of
// the tor the wallet starts (for what the settings do not offer).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/config.h"
#include "base/result.h"

namespace vorl::settings {

enum class TorMode { Own, Existing };

struct NetworkSettings {
  std::string node_host;         // empty: the built-in host
  std::string esplora_primary;   // empty: the built-in base
  std::string esplora_fallback;  // empty: the built-in base
  TorMode tor_mode = TorMode::Own;
  std::string tor_socks;               // "HOST:PORT", for TorMode::Existing
  std::vector<std::string> bridges;    // checked lines, for TorMode::Own
  friend bool operator==(const NetworkSettings&, const NetworkSettings&) = default;
};

inline constexpr std::size_t kMaxBridges = 32;
inline constexpr std::size_t kMaxBridgeLine = 2048;
inline constexpr std::size_t kMaxBaseLength = 256;
inline constexpr std::size_t kMaxSettingsFile = 256u << 10;
inline constexpr std::size_t kMaxUserTorrc = 64u << 10;

// Each check returns the value as it will be used (lower-cased host, base without its final
// "/", bridge line without a leading "Bridge ") or the French text of what is wrong. No text
// repeats the value it refuses.
//   node host: "❌ Adresse du nœud invalide : une adresse .onion v3 est attendue (56 caractères a-z et 2-7, puis .onion)"
//   Esplora:   "❌ Serveur Esplora {principal|de secours} invalide : " + why
//   socks:     "❌ Tor déjà lancé : adresse SOCKS invalide (attendu 127.0.0.1:PORT ou localhost:PORT, sur cette machine)"
//   bridge:    "❌ Pont n° N : " + why
[[nodiscard]] Result<std::string> check_node_host(std::string_view host);
[[nodiscard]] Result<std::string> check_esplora_base(std::string_view base, bool primary);
[[nodiscard]] Result<config::SocksEndpoint> check_tor_socks(std::string_view address);
[[nodiscard]] Result<std::string> check_bridge_line(std::string_view line, std::size_t number);
// Lines as pasted (one per line; blank lines and "#" comments skipped), each checked.
[[nodiscard]] Result<std::vector<std::string>> check_bridge_lines(std::string_view text);

// The transport a checked bridge line names: "obfs4" or "snowflake".
[[nodiscard]] std::string bridge_transport(std::string_view checked_line);

// Checks every value: the settings as stored, or the first value's error text.
[[nodiscard]] Result<NetworkSettings> check(NetworkSettings s);

// Reads a settings object member by member: what is valid is kept, each bad member's text is
// added to `errors` and that member takes its built-in value.
[[nodiscard]] NetworkSettings from_json(const Json& object, std::vector<std::string>& errors);
[[nodiscard]] Json to_json(const NetworkSettings& s);

// $XDG_CONFIG_HOME (when absolute) else $HOME/.config, then the wallet folder's name.
[[nodiscard]] Result<std::filesystem::path> settings_dir();
[[nodiscard]] Result<std::filesystem::path> settings_file();
[[nodiscard]] Result<std::filesystem::path> user_torrc_file();

// What load() found: the settings in force and the text of every value it refused.
struct Loaded {
  NetworkSettings values;
  std::vector<std::string> errors;
};

// Reads the file (absent: all built-in values, no error; unreadable or not a JSON object:
// "⚠️ Réglages réseau illisibles : valeurs par défaut utilisées"), applies it (apply) and logs
// each error as "⚠️ [RÉGLAGES] " + text. Called at start by the wallet and vorl-call.
Loaded load();

// The settings in force now, with the errors of the last load.
[[nodiscard]] Loaded current();

// Checks `s`; on success writes it durably (the folder made 0700, the file 0600) and applies
// it. Errors: check's text, or BaseError::FileError ("💾 Erreur Disque/Fichier : " + the
// system's text; nothing applied then).
[[nodiscard]] Status save(NetworkSettings s);

// Puts checked settings in force: the node host and Esplora bases for the next request, the
// Tor mode and bridges for the next use of the shared client (config::tor_generation). Also
// renews the Tor client when asked (the user's torrc is read again by the next tor started).
void apply(const NetworkSettings& s, bool renew_tor = false);

// The user's torrc lines (empty when there is none): blank lines and comments skipped, a line
// holding a NUL or longer than the file limit refused with
// "❌ Fichier torrc de l'utilisateur illisible : " + why.
[[nodiscard]] Result<std::vector<std::string>> user_torrc_lines();

// The torrc lines that bridges need: "UseBridges 1", one "ClientTransportPlugin" per transport
// used (obfs4proxy, snowflake-client, looked up on PATH), then "Bridge " + each line. Fails
// with "❌ Pont obfs4 : le programme obfs4proxy est introuvable (paquet Debian obfs4proxy)" (and
// the same for snowflake-client) when a needed program is missing.
// Whether the program a transport needs (obfs4proxy, snowflake-client) is on PATH.
[[nodiscard]] bool bridge_program_installed(std::string_view transport);

// Remembers the user's torrc lines a tor was just started with: save() starts a new tor when
// the file has changed since.
void note_torrc_used(std::vector<std::string> lines);

[[nodiscard]] Result<std::vector<std::string>> bridge_torrc_lines(const std::vector<std::string>& bridges);

namespace testing {
// Forgets what the last load or save put in force (the built-in values again). Tests only.
void reset();
}  // namespace testing

}  // namespace vorl::settings
