// The private tor child process: its data directory, its configuration and its lifetime.
// The child belongs to the wallet: it dies with it (the owning-controller pid, the control
// connection's ownership, and the parent-death signal), and its log never reaches the
// wallet's standard output.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/result.h"

namespace vorl::tor {

// Where the tor child keeps its state: $XDG_CACHE_HOME/vorlcoin-wallet/tor, else
// ~/.cache/vorlcoin-wallet/tor (never the wallet directory). The wallet locks it
// ("wallet.lock") for the rest of its life; when another wallet (or another wallet's tor) holds
// it, a directory of this process's own beside it ("tor-PID", locked the same way). Folders
// "tor-PID" that no live process holds are removed. Created with mode 0700. Errors:
// TorError::NoHomeFolder, CannotCreateFolder. Call once per process.
[[nodiscard]] Result<std::filesystem::path> tor_data_dir();

struct TorProcessOptions {
  std::string binary;                  // the tor executable (a path, or a name looked up on PATH)
  std::filesystem::path data_dir;      // DataDirectory; the control-port file and logs live here too
  std::vector<std::string> extra_config;  // further torrc lines (tests: "DisableNetwork 1")
};

// A running tor child. Movable, not copyable. Destroying it kills and reaps the child.
class TorProcess {
 public:
  // Writes the torrc, starts tor with its SocksPort on the Unix socket socks_socket() in the
  // 0700 data directory (a loopback port of tor's choosing only when that path is too long for
  // a socket), its ControlPort on a loopback port of tor's choosing, cookie authentication, this process as owning controller, logs to files in the
  // data directory, standard streams on /dev/null. Returns the child. Errors: TorError::
  // CannotCreateFolder, CannotWriteTorrc, ForkFailed.
  [[nodiscard]] static Result<TorProcess> spawn(const TorProcessOptions& options);

  TorProcess(TorProcess&& o) noexcept : pid_(o.pid_), data_dir_(std::move(o.data_dir_)) { o.pid_ = -1; }
  TorProcess& operator=(TorProcess&&) = delete;
  TorProcess(const TorProcess&) = delete;
  TorProcess& operator=(const TorProcess&) = delete;
  ~TorProcess();

  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] const std::filesystem::path& data_dir() const { return data_dir_; }
  [[nodiscard]] std::filesystem::path control_port_file() const { return data_dir_ / "control-port"; }
  [[nodiscard]] std::filesystem::path cookie_file() const { return data_dir_ / "control_auth_cookie"; }
  // The SocksPort's Unix socket; empty when the path is too long and tor listens on TCP.
  [[nodiscard]] std::filesystem::path socks_socket() const;

  // Whether the child still runs. When it has exited, reaps it and sets `exit_text` to how it
  // ended ("code 1", "signal 9").
  [[nodiscard]] bool running(std::string* exit_text = nullptr);

  // Asks the child to stop (SIGTERM), waits up to 3 s, then kills it; reaps it in every case.
  [[nodiscard]] asio::awaitable<void> stop();

 private:
  TorProcess(pid_t pid, std::filesystem::path dir) : pid_(pid), data_dir_(std::move(dir)) {}
  pid_t pid_ = -1;
  std::filesystem::path data_dir_;
};

}  // namespace vorl::tor
