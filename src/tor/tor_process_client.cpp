#include "tor/tor_process_client.h"

// GCC 12 wrongly reports asio's coroutine frame deallocation as mismatched here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <optional>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/config.h"
#include "base/mutex.h"
#include "net/socks5_client.h"
#include "settings/network_settings.h"
#include "tor/tor_control.h"
#include "tor/tor_error.h"
#include "tor/tor_status.h"

namespace vorl::tor {
namespace {

class ProcessTorClient final : public TorClient {
 public:
  ProcessTorClient(TorProcess process, TorControl control, std::uint16_t socks_port)
      : process_(std::move(process)), control_(std::move(control)), socks_port_(socks_port) {
    socks_socket_ = process_.socks_socket().string();
  }

  asio::awaitable<Result<asio::ip::tcp::socket>> open_stream(std::string host, std::uint16_t port) override {
    co_return co_await open_stream_telling(std::move(host), port, nullptr);
  }
  asio::awaitable<Result<asio::ip::tcp::socket>> open_stream_telling(std::string host, std::uint16_t port,
                                                                     net::Socks5Outcome* outcome) override {
    // One isolation key per destination: the node, each Esplora host and the price host never
    // share a circuit, so no exit or relay sees them as one user's traffic.
    std::string isolation = host;
    if (!socks_socket_.empty())
      co_return co_await net::socks5_connect_unix(socks_socket_, std::move(host), port, std::move(isolation), outcome);
    co_return co_await net::socks5_connect("127.0.0.1", socks_port_, std::move(host), port, std::move(isolation),
                                           outcome);
  }

  bool alive() override {
    MutexLock lock(process_mu_);
    return process_.running();
  }

 private:
  Mutex process_mu_;  // running() reaps the child: one caller at a time
  TorProcess process_ VORL_GUARDED_BY(process_mu_);
  TorControl control_;  // kept open: tor has taken it as its owner and exits when it closes
  const std::uint16_t socks_port_;  // when tor listens on TCP
  std::string socks_socket_;        // when tor listens on its Unix socket (the usual case)
};

// "\"127.0.0.1:9050\"" (one or more listeners, space separated) -> the first port.
std::optional<std::uint16_t> first_listener_port(const std::string& value) {
  auto colon = value.find(':');
  if (colon == std::string::npos) return std::nullopt;
  unsigned port = 0;
  std::size_t i = colon + 1;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) port = port * 10 + (value[i] - '0');
  if (i == colon + 1 || port == 0 || port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

struct Attempt {
  TorProcess& process;
  std::chrono::steady_clock::duration stall_limit;
  std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
  int progress = -1;

  // TorExited when tor has exited, StalledWithoutControlPort or Stalled when it has not moved on
  // for stall_limit; nullopt while the attempt may go on.
  std::optional<Error> check() {
    std::string how;
    if (!process.running(&how)) return make_error(TorError::TorExited, how);
    if (std::chrono::steady_clock::now() - last_progress > stall_limit) {
      const std::string secs = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(stall_limit).count());
      if (progress < 0) return make_error(TorError::StalledWithoutControlPort, secs);
      return make_error(TorError::Stalled, secs, std::to_string(progress));
    }
    return std::nullopt;
  }
};

asio::awaitable<Result<TorHandle>> run_attempt(TorProcess& process, std::chrono::steady_clock::duration stall_limit) {
  Attempt attempt{process, stall_limit};
  asio::steady_timer pause(co_await asio::this_coro::executor);
  auto sleep = [&]() -> asio::awaitable<void> {
    pause.expires_after(kBootstrapPollInterval);
    co_await pause.async_wait(asio::use_awaitable);
  };

  std::optional<std::uint16_t> control_port;
  while (!(control_port = read_control_port_file(process.control_port_file()))) {
    if (auto err = attempt.check()) co_return fail(*err);
    co_await sleep();
  }
  auto control = co_await TorControl::connect(*control_port, process.cookie_file());
  if (!control) co_return fail(TorError::ControlPortFailed, control.error().text());
  if (auto owned = co_await control->command("TAKEOWNERSHIP"); !owned)
    co_return fail(TorError::ControlPortFailed, owned.error().text());

  for (;;) {
    auto phase = co_await control->bootstrap_phase();
    if (!phase) {
      if (auto err = attempt.check()) co_return fail(*err);
      co_return fail(TorError::ControlPortFailed, phase.error().text());
    }
    if (phase->is_error()) {
      std::string why = phase->warning.empty() ? phase->summary : phase->warning;
      const std::string progress = std::to_string(phase->progress);
      if (phase->reason.empty()) co_return fail(TorError::BootstrapFailed, progress, why);
      co_return fail(TorError::BootstrapFailedBecause, progress, why, phase->reason);
    }
    if (phase->progress > attempt.progress) {
      attempt.progress = phase->progress;
      attempt.last_progress = std::chrono::steady_clock::now();
      if (phase->progress < 100)
        report_tor_status({TorState::Connecting, phase->progress, tor_phase_text(phase->tag), ""});
    }
    if (phase->progress >= 100) break;
    if (auto err = attempt.check()) co_return fail(*err);
    co_await sleep();
  }

  if (!process.socks_socket().empty())
    co_return std::make_shared<ProcessTorClient>(std::move(process), std::move(*control), 0);
  auto socks = co_await control->getinfo("net/listeners/socks");
  if (!socks) co_return fail(TorError::SocksPortFailed, socks.error().text());
  auto socks_port = first_listener_port(*socks);
  if (!socks_port) co_return fail(TorError::UnreadableSocksPort, *socks);
  co_return std::make_shared<ProcessTorClient>(std::move(process), std::move(*control), *socks_port);
}

}  // namespace

Result<TorProcessBootstrapOptions> default_tor_process_options() {
  auto dir = tor_data_dir();
  if (!dir) return fail(dir.error());
  TorProcessBootstrapOptions o;
  o.process.binary = config::tor_binary();
  o.process.data_dir = *dir;
  auto bridges = settings::bridge_torrc_lines(config::tor_bridges());
  if (!bridges) return fail(bridges.error());
  auto user = settings::user_torrc_lines();
  if (!user) return fail(user.error());
  settings::note_torrc_used(*user);
  o.process.extra_config = std::move(*bridges);
  // Last, so that the user's own lines can add to (or, for tor's single-valued options, override) ours.
  o.process.extra_config.insert(o.process.extra_config.end(), user->begin(), user->end());
  o.stall_limit = kBootstrapStallLimit;
  return o;
}

asio::awaitable<Result<TorHandle>> bootstrap_tor_process(TorProcessBootstrapOptions options) {
  auto spawned = TorProcess::spawn(options.process);
  if (!spawned) co_return fail(spawned.error());
  TorProcess process = std::move(*spawned);
  auto client = co_await run_attempt(process, options.stall_limit);
  // On success the process has moved into the client; on failure it is still ours to stop.
  if (!client) co_await process.stop();
  co_return client;
}

}  // namespace vorl::tor
