// Build-time configuration (CMake cache values), overridable in-process by the developer
// tool vorl-call and by tests. The wallet itself reads no configuration file, option or
// environment variable of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

// The tor executable that the process backend starts.
[[nodiscard]] std::string tor_binary();
void set_tor_binary(std::string path);

// When set, the Tor client is this existing SOCKS5 proxy instead of a private tor process.
struct SocksEndpoint {
  std::string host;
  std::uint16_t port = 0;
};
[[nodiscard]] std::optional<SocksEndpoint> tor_socks();
void set_tor_socks(std::optional<SocksEndpoint> endpoint);

// Parses "HOST:PORT" (port 1..65535). nullopt when malformed.
[[nodiscard]] std::optional<SocksEndpoint> parse_host_port(const std::string& text);

}  // namespace vorl::config
