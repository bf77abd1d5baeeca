// The network values in force: the build-time configuration (CMake cache values) as defaults,
// replaced at run time by the user's network settings (settings/network_settings.h), by the
// developer tool vorl-call's options and by tests. Readers take the current value at each use,
// so a change applies to the next request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorl::config {

// Onion host of the node; requests go to this host on port 8100.
[[nodiscard]] std::string node_host();
void set_node_host(std::string host);

// HTTPS bases of the two Esplora testnet servers, each ending in "/testnet/api".
[[nodiscard]] std::string esplora_primary();
[[nodiscard]] std::string esplora_fallback();
void set_esplora(std::string primary, std::string fallback);

// Name of the wallet's folder in the user's data directory ("VorlcoinWallet"; a development
// build has a folder of its own, so that it never replaces the user's real vault).
[[nodiscard]] std::string wallet_folder_name();

// Whether this is a build for the development network (VORL_DEVELOPMENT_NETWORK): its window
// trusts that network's stand-in for the price host (app/development_price.h).
[[nodiscard]] bool development_network();

// The tor executable that the process backend starts.
[[nodiscard]] std::string tor_binary();
void set_tor_binary(std::string path);

// When set, the Tor client is this existing SOCKS5 proxy instead of a private tor process.
struct SocksEndpoint {
  std::string host;
  std::uint16_t port = 0;
  friend bool operator==(const SocksEndpoint&, const SocksEndpoint&) = default;
};
[[nodiscard]] std::optional<SocksEndpoint> tor_socks();
void set_tor_socks(std::optional<SocksEndpoint> endpoint);

// Bridge lines ("obfs4 ADDR …", "snowflake ADDR …", checked by the settings) the private tor
// process is started with; empty: no bridges.
[[nodiscard]] std::vector<std::string> tor_bridges();
void set_tor_bridges(std::vector<std::string> lines);

// Grows whenever what the Tor client is made from changes (tor_socks, tor_bridges, the tor
// binary): the shared client made under an older generation is replaced before its next use.
[[nodiscard]] std::uint64_t tor_generation();
// Makes the shared client be replaced before its next use even though no value changed (the
// user's torrc was edited, for instance).
void renew_tor_client();

// The build-time values, whatever is in force now.
[[nodiscard]] std::string default_node_host();
[[nodiscard]] std::string default_esplora_primary();
[[nodiscard]] std::string default_esplora_fallback();
[[nodiscard]] std::optional<SocksEndpoint> default_tor_socks();

// Parses "HOST:PORT" (port 1..65535). nullopt when malformed.
[[nodiscard]] std::optional<SocksEndpoint> parse_host_port(const std::string& text);

}  // namespace vorl::config
