/*
 * Checks, stores and puts in force the network settings, in strings that are normalised once and
 * then reused. Data comes in two ways: load() reads the JSON file and keeps what is valid, while
 * save() takes a whole NetworkSettings and refuses it at the first bad value. Both go through the
 * same check functions and end in apply(), which hands the values to config. The settings in force
 * and the torrc lines last given to a tor sit in one State behind a mutex. That second record lets
 * save() see that the user's torrc was edited, provided note_torrc_used() was called when tor
 * started.
 */
#include "settings/network_settings.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "base/base_error.h"
#include "base/durable_file.h"
#include "base/json_reader.h"
#include "base/log.h"
#include "base/mutex.h"
#include "base/regular_file.h"
#include "base/user_dirs.h"

namespace vorl::settings {
namespace fs = std::filesystem;
namespace {

constexpr const char* kUnreadable = "⚠️ Réglages réseau illisibles : valeurs par défaut utilisées";

bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Changes ASCII letters only and ignores the locale, so bytes of a UTF-8 sequence pass through
// unchanged and are left for the later character checks to refuse.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The result is a view into the caller's characters, not a copy: it must not outlive the string it
// was cut from.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::optional<unsigned> parse_port(std::string_view digits) {
  // Five digits at most keep the sum below from overflowing: the largest value reached is 99999,
  // which the range test then refuses. Leading zeros are accepted within that length, so "00080"
  // gives 80.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  if (port == 0 || port > 65535) return std::nullopt;
  return port;
}

// A DNS name or a dotted IPv4 address: labels of a-z, 0-9 and inner hyphens.
bool is_host_name(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = host.find('.', start);
    const std::string_view label =
        host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty label catches a leading, a trailing and a doubled dot alike: "a..b" yields "a",
    // then "" and is refused. 63 per label and 253 in total are the DNS limits.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!is_lower_alnum(c) && c != '-') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Neither "?" nor "#" is in the set, so a base cannot carry a query or a fragment. Spaces, control
// characters and non-ASCII bytes are refused too; they have to arrive percent-encoded.
bool is_path_char(char c) {
  if (is_lower_alnum(c) || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("-._~!$&'()*+,;=:@%/").find(c) != std::string_view::npos;
}

bool is_loopback_ipv4(std::string_view host) {
  in_addr a{};
  const std::string h(host);
  return ::inet_pton(AF_INET, h.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// "IPv4:PORT" or "[IPv6]:PORT".
bool is_bridge_address(std::string_view addr) {
  std::string host;
  std::string_view port;
  if (!addr.empty() && addr.front() == '[') {
    // In "[::1]:443" the "]:" is found at 4, so the host is the 3 characters from 1 ("::1") and
    // the port starts at 6.
    const auto close = addr.find("]:");
    if (close == std::string_view::npos) return false;
    host = std::string(addr.substr(1, close - 1));
    port = addr.substr(close + 2);
    in6_addr a6{};
    if (::inet_pton(AF_INET6, host.c_str(), &a6) != 1) return false;
  } else {
    // An IPv6 address without brackets ends up here and fails: "::1:443" is cut at its last colon
    // and "::1" is not IPv4.
    const auto colon = addr.rfind(':');
    if (colon == std::string_view::npos) return false;
    host = std::string(addr.substr(0, colon));
    port = addr.substr(colon + 1);
    in_addr a{};
    if (::inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
  }
  return parse_port(port).has_value();
}

bool is_hex40(std::string_view s) {
  if (s.size() != 40) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::optional<std::string> find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  // An unset and an empty PATH are treated alike and fall back to the usual system folders.
  const std::string dirs = path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const auto colon = dirs.find(':', start);
    const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // Empty and relative entries are skipped, although a shell would look them up in the current
    // folder. The path returned is therefore absolute and means the same to a tor started from
    // elsewhere.
    if (!dir.empty() && dir.front() == '/') {
      const std::string candidate = dir + "/" + std::string(name);
      struct stat st{};
      // stat follows symbolic links, so a link to a program counts. The regular file test is
      // needed because a folder also passes X_OK when it can be entered.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string::npos) return std::nullopt;
    start = colon + 1;
  }
}

struct Program {
  const char* transport;
  const char* binary;
};
// The transport names must stay those check_bridge_line accepts: a transport allowed there but
// absent here would get its "Bridge" line without a plugin line. The order here is the order of
// the plugin lines.
constexpr Program kPrograms[] = {{"obfs4", "obfs4proxy"}, {"snowflake", "snowflake-client"}};

// The host and both bases stay empty on purpose, as apply() replaces empty values with the config
// defaults. Only the Tor part is filled in, and mode and address are set together so that Existing
// comes with an address.
NetworkSettings built_in() {
  NetworkSettings s;
  if (auto socks = config::default_tor_socks()) {
    s.tor_mode = TorMode::Existing;
    s.tor_socks = socks->host + ":" + std::to_string(socks->port);
  }
  return s;
}

struct State {
  Mutex mu;
  Loaded current VORL_GUARDED_BY(mu){built_in(), {}};
  // No value means that no tor start was noted, and save() then has nothing to compare the file
  // with.
  std::optional<std::vector<std::string>> torrc_used
      VORL_GUARDED_BY(mu);  // the user's torrc lines the last tor was given
};
State& state() {
  static auto* s = new State();  // used by tasks until exit
  return *s;
}

// Comparing with std::errc matches by meaning, so codes of the system and the generic category
// both work. Whatever is not listed gets the general last text.
std::string errno_text_fr(std::error_code ec) {
  if (ec == std::errc::file_too_large) return "fichier trop grand";
  if (ec == std::errc::is_a_directory || ec == std::errc::invalid_argument) return "ce n'est pas un fichier ordinaire";
  if (ec == std::errc::permission_denied) return "accès refusé";
  return "erreur de lecture";
}

// The Esplora base the wallet uses when the setting is empty.
std::string effective(const std::string& value, std::string fallback) { return value.empty() ? fallback : value; }

}  // namespace

Result<std::string> check_node_host(std::string_view host) {
  const std::string h = lower(trim(host));
  constexpr std::string_view kSuffix = ".onion";
  // 56 characters and the 6 of ".onion" make 62. The loop below reads h[i] only while ok holds, so
  // a short input is never indexed past its end.
  bool ok = h.size() == 56 + kSuffix.size() && h.ends_with(kSuffix);
  for (std::size_t i = 0; ok && i < 56; ++i) ok = (h[i] >= 'a' && h[i] <= 'z') || (h[i] >= '2' && h[i] <= '7');
  if (!ok)
    return fail(
        "❌ Adresse du nœud invalide : une adresse .onion v3 est attendue (56 caractères a-z et 2-7, puis .onion)");
  return h;
}

Result<std::string> check_esplora_base(std::string_view base, bool primary) {
  const std::string what = std::string("❌ Serveur Esplora ") + (primary ? "principal" : "de secours") + " invalide : ";
  std::string_view b = trim(base);
  if (b.size() > kMaxBaseLength) return fail(what + "adresse trop longue");
  bool tls = false;
  if (lower(b.substr(0, 8)) == "https://") {
    tls = true;
    b.remove_prefix(8);
  } else if (lower(b.substr(0, 7)) == "http://") {
    b.remove_prefix(7);
  } else {
    return fail(what + "l'adresse doit commencer par https://");
  }
  const auto slash = b.find('/');
  const std::string authority = lower(b.substr(0, slash));
  std::string path(slash == std::string_view::npos ? std::string_view() : b.substr(slash));
  // Such an address would fail the port or host test below as well. Testing first gives the user
  // the real reason. An "@" in the path is allowed.
  if (authority.find('@') != std::string::npos) return fail(what + "identifiants dans l'adresse refusés");
  std::string host = authority, port;
  if (const auto colon = authority.rfind(':'); colon != std::string::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    // The port is only validated; the text as typed stays in `authority`, which is what gets
    // returned. A colon with nothing after it is refused, since parse_port takes no empty text.
    if (!parse_port(port)) return fail(what + "port invalide");
  }
  if (!is_host_name(host)) return fail(what + "nom d'hôte invalide");
  for (char c : path)
    if (!is_path_char(c)) return fail(what + "caractère non permis dans le chemin");
  // Over Tor an http:// answer from an exit could be rewritten on the way (balances, fees);
  // an onion service authenticates itself, so there plain http is as safe as https.
  if (!tls && !host.ends_with(".onion")) return fail(what + "http:// n'est accepté que pour une adresse .onion");
  while (!path.empty() && path.back() == '/') path.pop_back();
  return std::string(tls ? "https://" : "http://") + authority + path;
}

Result<config::SocksEndpoint> check_tor_socks(std::string_view address) {
  auto ep = config::parse_host_port(lower(trim(address)));
  // Only this machine: a SOCKS hop across a network would carry every request in the clear.
  if (!ep || !(ep->host == "localhost" || is_loopback_ipv4(ep->host)))
    return fail(
        "❌ Tor déjà lancé : adresse SOCKS invalide (attendu 127.0.0.1:PORT ou localhost:PORT, sur cette machine)");
  return *ep;
}

// `number` counts from 1 and serves only the error texts. Checks run from the whole line to its
// parts: length, characters, transport, address, optional fingerprint, then key=value pairs. The
// result is a normal form that passes this check again unchanged, as happens when stored lines are
// reloaded.
Result<std::string> check_bridge_line(std::string_view line, std::size_t number) {
  const std::string what = "❌ Pont n° " + std::to_string(number) + " : ";
  const std::string_view l = trim(line);
  if (l.size() > kMaxBridgeLine) return fail(what + "ligne trop longue");
  // Quotes, backslashes and "#" would change how tor reads its configuration line.
  for (char c : l) {
    // Plain char may be signed, which would make bytes from 0x80 up negative; unsigned, they fall
    // under the 0x7f test. A line break inside the line is refused as well, so one bridge cannot
    // become two configuration lines.
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x21 && c != ' ' && c != '\t') || u >= 0x7f || c == '"' || c == '\\' || c == '#')
      return fail(what + "caractère non permis");
  }
  // The tokens are views into `line` and remain valid until they are joined at the end.
  std::vector<std::string_view> tokens;
  for (std::size_t i = 0; i < l.size();) {
    while (i < l.size() && (l[i] == ' ' || l[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < l.size() && l[i] != ' ' && l[i] != '\t') ++i;
    if (i > start) tokens.push_back(l.substr(start, i - start));
  }
  // Pasted lines often begin with tor's own keyword. It has to go, because bridge_torrc_lines puts
  // "Bridge " in front of each line.
  if (!tokens.empty() && lower(tokens.front()) == "bridge") tokens.erase(tokens.begin());
  if (tokens.empty()) return fail(what + "ligne vide");
  const std::string_view transport = tokens[0];
  if (transport != "obfs4" && transport != "snowflake")
    return fail(what + "seuls les ponts obfs4 et snowflake sont pris en charge");
  if (tokens.size() < 2 || !is_bridge_address(tokens[1])) return fail(what + "adresse IP:port invalide");
  std::size_t i = 2;
  // The fingerprint is optional and recognised by having no "=", so a token with one goes straight
  // to the parameters.
  if (i < tokens.size() && tokens[i].find('=') == std::string_view::npos) {
    if (!is_hex40(tokens[i])) return fail(what + "empreinte invalide (40 chiffres hexadécimaux)");
    ++i;
  }
  bool cert = false, iat = false;
  for (; i < tokens.size(); ++i) {
    // Cutting at the first "=" lets values contain more of them: "cert=ab=" gives the key "cert"
    // and the value "ab=". An empty key or an empty value is refused.
    const auto eq = tokens[i].find('=');
    if (eq == std::string_view::npos || eq == 0 || eq + 1 == tokens[i].size())
      return fail(what + "paramètre invalide (attendu clé=valeur)");
    const std::string_view key = tokens[i].substr(0, eq), value = tokens[i].substr(eq + 1);
    for (char c : key)
      if (!is_lower_alnum(c) && !(c >= 'A' && c <= 'Z') && c != '-' && c != '_')
        return fail(what + "paramètre invalide (attendu clé=valeur)");
    if (key == "cert") cert = true;
    if (key == "iat-mode") {
      if (value != "0" && value != "1" && value != "2") return fail(what + "iat-mode doit valoir 0, 1 ou 2");
      iat = true;
    }
  }
  if (transport == "obfs4" && (!cert || !iat)) return fail(what + "un pont obfs4 demande cert= et iat-mode=");
  std::string out;
  // Joining with single spaces is what bridge_transport relies on: it cuts at the first space, and
  // a tab left there would end up in the transport name.
  for (const auto& t : tokens) {
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

Result<std::vector<std::string>> check_bridge_lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t number = 0;
  // The last line sets start to size + 1, which ends the loop; a text ending in a line break only
  // adds one empty line, which is skipped.
  for (std::size_t start = 0; start <= text.size();) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    // Only bridge lines are counted, so after a comment and a blank line the first bridge is still
    // number 1 in the error text.
    ++number;
    if (number > kMaxBridges) return fail("❌ Trop de ponts (" + std::to_string(kMaxBridges) + " au plus)");
    auto checked = check_bridge_line(line, number);
    if (!checked) return fail(checked.error());
    out.push_back(std::move(*checked));
  }
  return out;
}

std::string bridge_transport(std::string_view checked_line) {
  return std::string(checked_line.substr(0, checked_line.find(' ')));
}

// Works on its own copy and replaces each value by its normal form. Empty host and bases are left
// empty, meaning built-in. It stops at the first error, unlike from_json, so a caller gets a fully
// checked set or none.
Result<NetworkSettings> check(NetworkSettings s) {
  if (!s.node_host.empty()) {
    auto h = check_node_host(s.node_host);
    if (!h) return fail(h.error());
    s.node_host = *h;
  }
  for (bool primary : {true, false}) {
    std::string& base = primary ? s.esplora_primary : s.esplora_fallback;
    if (base.empty()) continue;
    auto b = check_esplora_base(base, primary);
    if (!b) return fail(b.error());
    base = *b;
  }
  // Existing mode needs an address, so an empty one is checked and refused here. In Own mode an
  // address is optional, but one that is present must still be valid, since it gets stored.
  if (s.tor_mode == TorMode::Existing || !s.tor_socks.empty()) {
    auto ep = check_tor_socks(s.tor_socks);
    if (!ep) return fail(ep.error());
    s.tor_socks = ep->host + ":" + std::to_string(ep->port);
  }
  if (s.bridges.size() > kMaxBridges) return fail("❌ Trop de ponts (" + std::to_string(kMaxBridges) + " au plus)");
  for (std::size_t i = 0; i < s.bridges.size(); ++i) {
    auto line = check_bridge_line(s.bridges[i], i + 1);
    if (!line) return fail(line.error());
    s.bridges[i] = *line;
  }
  return s;
}

// Starts from the built-in values and overwrites only what passes, so one bad member does not cost
// the user the others. Errors are added to the list, not returned.
NetworkSettings from_json(const Json& object, std::vector<std::string>& errors) {
  NetworkSettings s = built_in();
  // No value covers both an absent or null member and one of the wrong type; for the latter the
  // error has already been added, so callers need not report it.
  auto text_member = [&](const char* key) -> std::optional<std::string> {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) {
      errors.push_back(std::string("❌ Réglage « ") + key + " » : un texte est attendu");
      return std::nullopt;
    }
    return it->get<std::string>();
  };
  if (auto v = text_member("node_host"); v && !v->empty()) {
    if (auto h = check_node_host(*v)) s.node_host = *h;
    else errors.push_back(h.error().text());
  }
  for (bool primary : {true, false}) {
    auto v = text_member(primary ? "esplora_primary" : "esplora_fallback");
    if (!v || v->empty()) continue;
    if (auto b = check_esplora_base(*v, primary)) (primary ? s.esplora_primary : s.esplora_fallback) = *b;
    else errors.push_back(b.error().text());
  }
  // Without a valid mode none of the branches below is taken: the built-in mode and address stay
  // as a pair, and a "tor_socks" in the file is checked but not used.
  std::optional<TorMode> mode;
  if (auto v = text_member("tor_mode")) {
    if (*v == "own") mode = TorMode::Own;
    else if (*v == "existing") mode = TorMode::Existing;
    else errors.push_back("❌ Mode Tor invalide : « own » ou « existing » attendu");
  }
  std::optional<std::string> socks;
  // Keeps the same address from being reported twice, once as invalid and once as missing for
  // Existing mode.
  bool socks_refused = false;
  if (auto v = text_member("tor_socks"); v && !v->empty()) {
    if (auto ep = check_tor_socks(*v)) socks = ep->host + ":" + std::to_string(ep->port);
    else errors.push_back(ep.error().text()), socks_refused = true;
  }
  if (mode == TorMode::Own) {
    s.tor_mode = TorMode::Own;
    // Also clears the address built_in() may have set, which belonged to Existing mode.
    s.tor_socks = socks.value_or("");
  } else if (mode == TorMode::Existing && socks) {
    s.tor_mode = TorMode::Existing;
    s.tor_socks = *socks;
  } else if (mode == TorMode::Existing && !socks_refused) {
    // Existing mode was asked for without a usable address, so the built-in Tor settings stay
    // whole instead of getting a mode with no address.
    errors.push_back(
        "❌ Tor déjà lancé : adresse SOCKS invalide (attendu 127.0.0.1:PORT ou localhost:PORT, sur cette machine)");
  }
  if (auto it = object.find("bridges"); it != object.end() && !it->is_null()) {
    if (!it->is_array()) {
      errors.push_back("❌ Réglage « bridges » : une liste de lignes est attendue");
    } else {
      std::size_t number = 0;
      for (const auto& line : *it) {
        // Bad elements count too, so the number in an error is the position in the array. Valid
        // lines around a bad one are kept; past the limit the first ones stay and the rest is
        // dropped with one error.
        ++number;
        if (number > kMaxBridges) {
          errors.push_back("❌ Trop de ponts (" + std::to_string(kMaxBridges) + " au plus)");
          break;
        }
        if (!line.is_string()) {
          errors.push_back("❌ Pont n° " + std::to_string(number) + " : un texte est attendu");
          continue;
        }
        if (auto checked = check_bridge_line(line.get<std::string>(), number)) s.bridges.push_back(*checked);
        else errors.push_back(checked.error().text());
      }
    }
  }
  return s;
}

// Writes every member, empty ones included, which from_json reads back as built-in. The Tor mode
// has no empty form, so a saved file fixes the mode even if the built-in one changes later.
Json to_json(const NetworkSettings& s) {
  Json j = Json::object();
  j["node_host"] = s.node_host;
  j["esplora_primary"] = s.esplora_primary;
  j["esplora_fallback"] = s.esplora_fallback;
  j["tor_mode"] = s.tor_mode == TorMode::Own ? "own" : "existing";
  j["tor_socks"] = s.tor_socks;
  j["bridges"] = s.bridges;
  return j;
}

Result<fs::path> settings_dir() {
  const auto base = xdg_base_dir("XDG_CONFIG_HOME", ".config");
  if (!base) return fail("dossier personnel introuvable (HOME)");
  return *base / config::wallet_folder_name();
}

Result<fs::path> settings_file() {
  auto dir = settings_dir();
  if (!dir) return dir;
  return *dir / "settings.json";
}

Result<fs::path> user_torrc_file() {
  auto dir = settings_dir();
  if (!dir) return dir;
  return *dir / "torrc";
}

// Expects values that passed the checks. State is not touched here, so callers must update it
// themselves, and they call this without holding its mutex.
void apply(const NetworkSettings& s, bool renew_tor) {
  config::set_node_host(effective(s.node_host, config::default_node_host()));
  config::set_esplora(effective(s.esplora_primary, config::default_esplora_primary()),
                      effective(s.esplora_fallback, config::default_esplora_fallback()));
  if (s.tor_mode == TorMode::Existing) {
    auto ep = check_tor_socks(s.tor_socks);
    config::set_tor_socks(ep ? std::optional(*ep) : config::default_tor_socks());
    // Bridges only concern a tor the wallet starts itself; clearing them drops those of an earlier
    // Own mode.
    config::set_tor_bridges({});
  } else {
    config::set_tor_socks(std::nullopt);
    config::set_tor_bridges(s.bridges);
  }
  // Comes last so that the renewal finds the new mode, address and bridges already set.
  if (renew_tor) config::renew_tor_client();
}

Loaded load() {
  Loaded out{built_in(), {}};
  // When no home folder can be found, the built-in values are used without an error, just as for
  // an absent file.
  if (auto file = settings_file()) {
    std::string text;
    const std::error_code ec = read_regular_file(*file, kMaxSettingsFile, text);
    if (!ec) {
      auto parsed = json_reader::parse_ordered(text, json_reader::Errors::PositionOnly);
      if (parsed && parsed->is_object()) out.values = from_json(*parsed, out.errors);
      else out.errors.push_back(kUnreadable);
    } else if (ec != std::errc::no_such_file_or_directory) {
      out.errors.push_back(kUnreadable);
    }
  }
  for (const auto& e : out.errors) log_line("⚠️ [RÉGLAGES] " + e);
  // Runs even when nothing was read, so that config holds the built-in choice in that case too.
  apply(out.values);
  MutexLock lock(state().mu);
  state().current = out;
  return out;
}

// Returns a copy made under the lock, so the caller holds no reference to guarded data.
Loaded current() {
  MutexLock lock(state().mu);
  return state().current;
}

// The order matters: check, write, remember, apply. A failure in any step before the file is
// replaced returns early and leaves both the remembered and the applied settings as they were.
Status save(NetworkSettings s) {
  auto checked = check(std::move(s));
  if (!checked) return fail(checked.error());
  auto dir = settings_dir();
  if (!dir) return fail(BaseError::FileError, dir.error().text());
  std::error_code ec;
  // Its error is ignored because the mkdir below fails in turn if the parent is missing, and
  // reports the reason.
  fs::create_directories(dir->parent_path(), ec);
  if (::mkdir(dir->c_str(), kPrivateFolderMode) != 0 && errno != EEXIST)
    return fail(BaseError::FileError, std::error_code(errno, std::generic_category()).message());
  struct stat st{};
  // mkdir leaves an existing folder's mode alone, so a folder found at 0755 is narrowed here.
  // lstat keeps this from following a symbolic link, and only a real folder owned by this user is
  // changed. A failed chmod does not stop the save.
  if (::lstat(dir->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & 07777) != kPrivateFolderMode)
    (void)::chmod(dir->c_str(), kPrivateFolderMode);
  const std::string text = to_json(*checked).dump(2) + "\n";
  if (const auto wec = replace_file_durably(*dir / "settings.json", text, kPrivateFileMode))
    return fail(BaseError::FileError, wec.message());

  // An edited torrc is read by the next tor started: saving the settings starts one.
  bool torrc_changed = false;
  {
    MutexLock lock(state().mu);
    if (state().torrc_used) {
      // Called with the mutex held, so user_torrc_lines must not lock it itself.
      auto now = user_torrc_lines();
      // A file that can no longer be read counts as changed. The comparison uses filtered lines,
      // so editing only comments or blank lines does not renew tor.
      torrc_changed = !now || *now != *state().torrc_used;
    }
    state().current = Loaded{*checked, {}};
  }
  apply(*checked, torrc_changed);
  return {};
}

Result<std::vector<std::string>> user_torrc_lines() {
  auto file = user_torrc_file();
  // Without a home folder there can be no torrc, which is treated like an absent file.
  if (!file) return std::vector<std::string>{};
  std::string text;
  const std::error_code ec = read_regular_file(*file, kMaxUserTorrc, text);
  if (ec == std::errc::no_such_file_or_directory) return std::vector<std::string>{};
  if (ec) return fail("❌ Fichier torrc de l'utilisateur illisible : " + errno_text_fr(ec));
  if (text.find('\0') != std::string::npos) return fail("❌ Fichier torrc de l'utilisateur illisible : caractère nul");
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    // Copies the characters, since `line` points into `text`, which ends with this call.
    lines.emplace_back(line);
  }
  return lines;
}

// Expects lines from check_bridge_line, as the transport is read from their start. Three obfs4
// bridges and one snowflake bridge give 7 lines: "UseBridges 1", 2 plugin lines and 4 "Bridge"
// lines. No bridges give no lines at all, so bridge use is not switched on.
Result<std::vector<std::string>> bridge_torrc_lines(const std::vector<std::string>& bridges) {
  std::vector<std::string> lines;
  if (bridges.empty()) return lines;
  lines.emplace_back("UseBridges 1");
  for (const Program& p : kPrograms) {
    bool used = false;
    for (const auto& b : bridges) used = used || bridge_transport(b) == p.transport;
    if (!used) continue;
    auto path = find_program(p.binary);
    if (!path)
      return fail(std::string("❌ Pont ") + p.transport + " : le programme " + p.binary +
                  " est introuvable (paquet Debian " + p.binary + ")");
    lines.push_back(std::string("ClientTransportPlugin ") + p.transport + " exec " + *path);
  }
  for (const auto& b : bridges) lines.push_back("Bridge " + b);
  return lines;
}

bool bridge_program_installed(std::string_view transport) {
  for (const Program& p : kPrograms)
    if (transport == p.transport) return find_program(p.binary).has_value();
  return false;
}

// The lines must come from user_torrc_lines: save() compares them with a fresh result of it, and
// any other form would look like an edit.
void note_torrc_used(std::vector<std::string> lines) {
  MutexLock lock(state().mu);
  state().torrc_used = std::move(lines);
}

namespace testing {
void reset() {
  {
    MutexLock lock(state().mu);
    state().current = Loaded{built_in(), {}};
    state().torrc_used.reset();
  }
  // Outside the block above, so the mutex is already released, as in save().
  apply(built_in());
}
}  // namespace testing

}  // namespace vorl::settings
