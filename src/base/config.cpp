#include "base/config.h"

#include <charconv>
#include <mutex>

namespace vorl::config {
namespace {

struct Values {
  std::mutex mu;
  std::string node_host = VORL_NODE_HOST_DEFAULT;
  std::string esplora_primary = VORL_ESPLORA_PRIMARY_DEFAULT;
  std::string esplora_fallback = VORL_ESPLORA_FALLBACK_DEFAULT;
  std::string tor_binary = VORL_TOR_BINARY_DEFAULT;
  std::optional<SocksEndpoint> tor_socks = default_tor_socks();
  std::vector<std::string> tor_bridges;
  std::uint64_t tor_generation = 0;
};

Values& values() {
  static Values v;
  return v;
}

}  // namespace

std::optional<SocksEndpoint> parse_host_port(const std::string& text) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return std::nullopt;
  unsigned port = 0;
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, port);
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

std::string node_host() { std::lock_guard l(values().mu); return values().node_host; }
void set_node_host(std::string host) { std::lock_guard l(values().mu); values().node_host = std::move(host); }
std::string esplora_primary() { std::lock_guard l(values().mu); return values().esplora_primary; }
std::string esplora_fallback() { std::lock_guard l(values().mu); return values().esplora_fallback; }
void set_esplora(std::string primary, std::string fallback) {
  std::lock_guard l(values().mu);
  values().esplora_primary = std::move(primary);
  values().esplora_fallback = std::move(fallback);
}
std::string wallet_folder_name() { return VORL_WALLET_FOLDER_DEFAULT; }
std::string tor_binary() { std::lock_guard l(values().mu); return values().tor_binary; }
void set_tor_binary(std::string path) {
  std::lock_guard l(values().mu);
  if (values().tor_binary != path) ++values().tor_generation;
  values().tor_binary = std::move(path);
}
std::optional<SocksEndpoint> tor_socks() { std::lock_guard l(values().mu); return values().tor_socks; }
void set_tor_socks(std::optional<SocksEndpoint> endpoint) {
  std::lock_guard l(values().mu);
  if (values().tor_socks != endpoint) ++values().tor_generation;
  values().tor_socks = std::move(endpoint);
}
std::vector<std::string> tor_bridges() { std::lock_guard l(values().mu); return values().tor_bridges; }
void set_tor_bridges(std::vector<std::string> lines) {
  std::lock_guard l(values().mu);
  if (values().tor_bridges != lines) ++values().tor_generation;
  values().tor_bridges = std::move(lines);
}
std::uint64_t tor_generation() { std::lock_guard l(values().mu); return values().tor_generation; }
void renew_tor_client() { std::lock_guard l(values().mu); ++values().tor_generation; }

}  // namespace vorl::config
