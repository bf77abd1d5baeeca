// A connection to tor's control port (the control-spec protocol): cookie authentication,
// GETINFO, simple commands, and the reading of bootstrap progress.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "base/result.h"

namespace vorl::tor {

// One reading of "status/bootstrap-phase", e.g.
// NOTICE BOOTSTRAP PROGRESS=14 TAG=handshake SUMMARY="Handshaking with a relay".
struct BootstrapPhase {
  std::string severity;        // "NOTICE", "WARN", "ERR"
  int progress = 0;            // 0..100
  std::string tag;
  std::string summary;
  std::string warning;         // set with severity WARN
  std::string reason;          // idem
  std::string recommendation;  // "ignore" or "warn"

  // Tor itself advises to report this problem: a bootstrap error for us.
  [[nodiscard]] bool is_error() const { return severity == "ERR" || (severity == "WARN" && recommendation == "warn"); }
};

// Parses a bootstrap status line (the value of "status/bootstrap-phase", or the body of a
// STATUS_CLIENT BOOTSTRAP event). Quoted values may contain spaces and \" escapes.
// nullopt when the line is not a BOOTSTRAP status or PROGRESS is missing.
[[nodiscard]] std::optional<BootstrapPhase> parse_bootstrap_phase(std::string_view line);

// Reads the control port written by ControlPortWriteToFile ("PORT=127.0.0.1:NNNN").
// nullopt while the file is missing or incomplete.
[[nodiscard]] std::optional<std::uint16_t> read_control_port_file(const std::filesystem::path& file);

class TorControl {
 public:
  // Connects to 127.0.0.1:`port` and authenticates with the cookie in `cookie_file`. Errors:
  // the connection's, TorError::CookieUnreadable, AuthenticationRefused.
  [[nodiscard]] static asio::awaitable<Result<TorControl>> connect(std::uint16_t port,
                                                                   std::filesystem::path cookie_file);

  // Sends one command line (without CR LF) and returns the reply's lines (status code and
  // separator removed) when the status is 250, else TorError::ControlCommandRefused (the status
  // and the reply's first line). Errors also: the stream's, TorError::UnreadableControlReply.
  [[nodiscard]] asio::awaitable<Result<std::string>> command(std::string line);

  // GETINFO `key`: the value (the single-line form, or the data block of the multi-line form).
  // Errors: command's, TorError::UnexpectedGetinfoReply.
  [[nodiscard]] asio::awaitable<Result<std::string>> getinfo(std::string key);

  // The current bootstrap phase. Errors: getinfo's, TorError::UnreadableBootstrapPhase.
  [[nodiscard]] asio::awaitable<Result<BootstrapPhase>> bootstrap_phase();

 private:
  explicit TorControl(asio::ip::tcp::socket s) : socket_(std::move(s)) {}
  asio::ip::tcp::socket socket_;
  std::string pending_;  // bytes read past the last reply
};

}  // namespace vorl::tor
