/*
 * Keeps the network settings in one mutex-guarded object that starts from the build-time defaults.
 * Getters hand out copies, so no caller holds a reference into the shared state after the lock is
 * dropped. Setters for the Tor binary, the SOCKS endpoint and the bridges also move a generation
 * counter when the value differs; the node host and Esplora setters leave that counter alone.
 */
#include "base/config.h"

#include <charconv>
#include <string_view>

#include "base/mutex.h"

namespace vorl::config {
namespace {

struct Values {
  Mutex mu;
  std::string node_host VORL_GUARDED_BY(mu) = VORL_NODE_HOST_DEFAULT;
  std::string esplora_primary VORL_GUARDED_BY(mu) = VORL_ESPLORA_PRIMARY_DEFAULT;
  std::string esplora_fallback VORL_GUARDED_BY(mu) = VORL_ESPLORA_FALLBACK_DEFAULT;
  std::string tor_binary VORL_GUARDED_BY(mu) = VORL_TOR_BINARY_DEFAULT;
  std::optional<SocksEndpoint> tor_socks VORL_GUARDED_BY(mu) = default_tor_socks();
  std::vector<std::string> tor_bridges VORL_GUARDED_BY(mu);
  std::uint64_t tor_generation VORL_GUARDED_BY(mu) = 0;
};

// Built on the first call, which the language makes safe between threads, so use during another
// file's static initialization also finds the defaults in place.
Values& values() {
  static Values v;
  return v;
}

// A copy of one setting, read under the lock (the analysis does not follow member pointers:
// these two are the only places that use them).
template <class T>
T read(T Values::* setting) {
  Values& v = values();
  MutexLock l(v.mu);
  return v.*setting;
}

// A Tor setting that changes makes the next Tor client a new one.
template <class T>
void replace_tor_setting(T Values::* setting, T value) {
  Values& v = values();
  MutexLock l(v.mu);
  // Compared before the move below empties `value`. Setting an equal value keeps the generation,
  // so the shared client is not replaced for nothing.
  if (v.*setting != value) ++v.tor_generation;
  v.*setting = std::move(value);
}

}  // namespace

std::optional<SocksEndpoint> parse_host_port(const std::string& text) {
  // The last colon splits the text, so a host may hold colons itself: "::1:9050" gives host "::1"
  // and port 9050.
  auto colon = text.rfind(':');
  // Refuses a text with no colon, an empty host (":9050") and an empty port ("localhost:").
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return std::nullopt;
  unsigned port = 0;
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, port);
  // from_chars stops at the first non-digit, so `ptr != last` refuses "9050x"; 65536 fits an
  // unsigned and needs the range test before the narrowing cast.
  if (ec != std::errc() || ptr != last || port == 0 || port > 65535) return std::nullopt;
  return SocksEndpoint{text.substr(0, colon), static_cast<std::uint16_t>(port)};
}

std::optional<SocksEndpoint> default_tor_socks() {
  const std::string backend = VORL_TOR_BACKEND_DEFAULT;
  if (backend.rfind("socks:", 0) == 0) return parse_host_port(backend.substr(6));
  return std::nullopt;
}
std::string default_node_host() { return VORL_NODE_HOST_DEFAULT; }
std::string default_esplora_primary() { return VORL_ESPLORA_PRIMARY_DEFAULT; }
std::string default_esplora_fallback() { return VORL_ESPLORA_FALLBACK_DEFAULT; }

std::string node_host() { return read(&Values::node_host); }
void set_node_host(std::string host) {
  Values& v = values();
  MutexLock l(v.mu);
  v.node_host = std::move(host);
}
std::string esplora_primary() { return read(&Values::esplora_primary); }
std::string esplora_fallback() { return read(&Values::esplora_fallback); }
void set_esplora(std::string primary, std::string fallback) {
  Values& v = values();
  MutexLock l(v.mu);
  v.esplora_primary = std::move(primary);
  v.esplora_fallback = std::move(fallback);
}
std::string wallet_folder_name() { return VORL_WALLET_FOLDER_DEFAULT; }
bool development_network() { return std::string_view(VORL_DEVELOPMENT_NETWORK_DEFAULT) == "ON"; }
std::string tor_binary() { return read(&Values::tor_binary); }
void set_tor_binary(std::string path) { replace_tor_setting(&Values::tor_binary, std::move(path)); }
std::optional<SocksEndpoint> tor_socks() { return read(&Values::tor_socks); }
void set_tor_socks(std::optional<SocksEndpoint> endpoint) {
  replace_tor_setting(&Values::tor_socks, std::move(endpoint));
}
std::vector<std::string> tor_bridges() { return read(&Values::tor_bridges); }
void set_tor_bridges(std::vector<std::string> lines) { replace_tor_setting(&Values::tor_bridges, std::move(lines)); }
std::uint64_t tor_generation() { return read(&Values::tor_generation); }
void renew_tor_client() {
  Values& v = values();
  MutexLock l(v.mu);
  ++v.tor_generation;
}

}  // namespace vorl::config
