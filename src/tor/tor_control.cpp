#include "tor/tor_control.h"

// GCC 12 wrongly reports asio's coroutine frame deallocation as mismatched here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <charconv>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include <asio/experimental/as_tuple.hpp>
#include <asio/read_until.hpp>
#include <asio/use_awaitable.hpp>

#include "crypto/hex.h"
#include "crypto/wipe.h"
#include "net/tcp.h"
#include "tor/tor_error.h"

namespace vorl::tor {
namespace {

// Makes a read return its error code as a value, so a closed connection becomes a Result error
// instead of an exception.
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// Splits `KEY=VALUE` words, VALUE possibly quoted with C-style escapes.
bool next_word(std::string_view& s, std::string& key, std::string& value) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  if (s.empty()) return false;
  key.clear();
  value.clear();
  std::size_t i = 0;
  while (i < s.size() && s[i] != '=' && s[i] != ' ') key += s[i++];
  // A word without "=", such as NOTICE, leaves value empty and is told apart by its key alone.
  if (i < s.size() && s[i] == '=') {
    ++i;
    if (i < s.size() && s[i] == '"') {
      ++i;
      while (i < s.size() && s[i] != '"') {
        // Skips the backslash and takes the next character literally, so \" adds a quote to the
        // value instead of ending it.
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        value += s[i++];
      }
      if (i < s.size()) ++i;
    } else {
      while (i < s.size() && s[i] != ' ') value += s[i++];
    }
  }
  // Advances the caller's view, so repeated calls walk the line until next_word returns false.
  s.remove_prefix(i);
  return true;
}

}  // namespace

std::optional<BootstrapPhase> parse_bootstrap_phase(std::string_view line) {
  BootstrapPhase p;
  std::string key, value;
  if (!next_word(line, key, value)) return std::nullopt;
  p.severity = key;
  if (!next_word(line, key, value) || key != "BOOTSTRAP") return std::nullopt;
  bool have_progress = false;
  while (next_word(line, key, value)) {
    if (key == "PROGRESS") {
      int v = 0;
      auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
      // The whole value must be a number from 0 to 100: "14" passes, while "14x" and "101" reject
      // the line.
      if (ec != std::errc() || ptr != value.data() + value.size() || v < 0 || v > 100) return std::nullopt;
      p.progress = v;
      have_progress = true;
    } else if (key == "TAG") {
      p.tag = value;
    } else if (key == "SUMMARY") {
      p.summary = value;
    } else if (key == "WARNING") {
      p.warning = value;
    } else if (key == "REASON") {
      p.reason = value;
    } else if (key == "RECOMMENDATION") {
      p.recommendation = value;
    }
  }
  if (!have_progress) return std::nullopt;
  return p;
}

std::optional<std::uint16_t> read_control_port_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto at = text.find("PORT=");
  if (at == std::string::npos) return std::nullopt;
  auto colon = text.find(':', at);
  auto end = text.find('\n', at);
  if (colon == std::string::npos || end == std::string::npos || colon > end) return std::nullopt;
  unsigned port = 0;
  auto [ptr, ec] = std::from_chars(text.data() + colon + 1, text.data() + end, port);
  if (ec != std::errc() || ptr != text.data() + end || port == 0 || port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

asio::awaitable<Result<TorControl>> TorControl::connect(std::uint16_t port, std::filesystem::path cookie_file) {
  auto socket = co_await net::tcp_connect("127.0.0.1", port);
  if (!socket) co_return fail(socket.error());
  TorControl control(std::move(*socket));

  std::ifstream in(cookie_file, std::ios::binary);
  std::vector<std::uint8_t> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  crypto::SecureBytes cookie(std::move(raw));
  if (cookie.size() != 32) co_return fail(TorError::CookieUnreadable);
  std::string line = "AUTHENTICATE " + crypto::hex_encode(std::span<const std::uint8_t>(cookie.data(), cookie.size()));
  auto reply = co_await control.command(line);
  crypto::secure_wipe(line);
  if (!reply) co_return fail(TorError::AuthenticationRefused, reply.error().text());
  co_return std::move(control);
}

asio::awaitable<Result<std::string>> TorControl::command(std::string line) {
  line += "\r\n";
  auto write_ec = co_await net::write_all(socket_, asio::buffer(line));
  crypto::secure_wipe(line);  // the AUTHENTICATE line carries the cookie
  if (write_ec) co_return fail(net::stream_error(write_ec));
  // A reply is lines "CODE-text", "CODE+text" (followed by a data block ending in "."), and a
  // final "CODE text".
  std::string collected, code;
  bool in_data = false;
  for (;;) {
    auto [ec, n] = co_await asio::async_read_until(socket_, asio::dynamic_buffer(pending_), "\r\n", use_tuple);
    if (ec) co_return fail(net::stream_error(ec));
    std::string text = pending_.substr(0, n - 2);
    pending_.erase(0, n);
    if (in_data) {
      if (text == ".") {
        in_data = false;
        continue;
      }
      if (!text.empty() && text[0] == '.') text.erase(0, 1);
      collected += text + "\n";
      continue;
    }
    if (text.size() < 4) co_return fail(TorError::UnreadableControlReply);
    code = text.substr(0, 3);
    char sep = text[3];
    if (sep == '+') in_data = true;
    collected += text.substr(4) + "\n";
    if (sep == ' ') break;
  }
  if (code != "250") co_return fail(TorError::ControlCommandRefused, code, collected.substr(0, collected.find('\n')));
  co_return collected;
}

asio::awaitable<Result<std::string>> TorControl::getinfo(std::string key) {
  auto reply = co_await command("GETINFO " + key);
  if (!reply) co_return fail(reply.error());
  // "key=value\n" or "key=\n<data lines>\n", followed by "OK\n".
  const std::string prefix = key + "=";
  auto at = reply->find(prefix);
  if (at == std::string::npos) co_return fail(TorError::UnexpectedGetinfoReply, key);
  std::string rest = reply->substr(at + prefix.size());
  auto ok = rest.rfind("OK\n");
  if (ok != std::string::npos) rest.erase(ok);
  while (!rest.empty() && rest.back() == '\n') rest.pop_back();
  if (!rest.empty() && rest.front() == '\n') rest.erase(0, 1);
  co_return rest;
}

asio::awaitable<Result<BootstrapPhase>> TorControl::bootstrap_phase() {
  auto value = co_await getinfo("status/bootstrap-phase");
  if (!value) co_return fail(value.error());
  auto phase = parse_bootstrap_phase(*value);
  if (!phase) co_return fail(TorError::UnreadableBootstrapPhase, *value);
  co_return *phase;
}

}  // namespace vorl::tor
