#include <optional>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/config.h"
#include "base/log.h"
#include "base/mutex.h"
#include "net/async_mutex.h"
#include "tor/socks_bridge.h"
#include "tor/socks_tor_client.h"
#include "tor/tor_client.h"
#include "tor/tor_error.h"
#include "tor/tor_process_client.h"
#include "tor/tor_status.h"

namespace vorl::tor {
namespace {

constexpr int kAttempts = 3;
constexpr std::chrono::seconds kPauseAfterFailure{3};

// TOR_CLIENT: guards creation of the client; the slot is filled once and never emptied.
struct TorClientSlot {
  net::AsyncMutex mutex;
  std::optional<TorHandle> client;  // read and written only while `mutex` is held
  std::uint64_t generation = 0;     // config::tor_generation() the client was made under
};

TorClientSlot& tor_client_slot() {
  static auto* slot = new TorClientSlot();  // lives until exit: tasks may still use it then
  return *slot;
}

Mutex bootstrap_mu;
testing::TorBootstrap& bootstrap_override() VORL_REQUIRES(bootstrap_mu) {
  static testing::TorBootstrap b;
  return b;
}

asio::awaitable<Result<TorHandle>> default_bootstrap() {
  if (auto socks = config::tor_socks()) co_return make_socks_tor_client(socks->host, socks->port);
  auto options = default_tor_process_options();
  if (!options) co_return fail(options.error());
  co_return co_await bootstrap_tor_process(std::move(*options));
}

asio::awaitable<Result<TorHandle>> bootstrap_once() {
  testing::TorBootstrap b;
  {
    MutexLock l(bootstrap_mu);
    b = bootstrap_override();
  }
  if (b) co_return co_await b();
  co_return co_await default_bootstrap();
}

}  // namespace

asio::awaitable<Result<TorHandle>> get_tor_client() {
  TorClientSlot& slot = tor_client_slot();
  auto guard = co_await slot.mutex.lock();
  if (slot.client) {
    if (slot.generation != config::tor_generation()) {
      // The user changed how Tor is reached. Calls holding the old handle finish with it; the
      // old tor ends when the last of them lets go.
      log_line("🔁 [TOR] Réglages réseau changés : nouveau client Tor");
      slot.client.reset();
    } else if ((*slot.client)->alive()) {
      co_return *slot.client;
    } else {
      // Without this every later command would fail for the rest of the session.
      log_line("⚠️ [TOR] Le processus Tor s'est arrêté : redémarrage");
      slot.client.reset();
    }
  }
  // Read before bootstrapping: a change made meanwhile makes the next user start again.
  const std::uint64_t generation = config::tor_generation();

  log_line("🧅 [TOR] Initialisation du bouclier Tor en cours...");
  report_tor_status({TorState::Connecting, 0, tor_phase_text("starting"), ""});
  asio::steady_timer pause(co_await asio::this_coro::executor);
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    auto client = co_await bootstrap_once();
    if (client) {
      log_line("✅ [TOR] Bootstrap réussi au bout de " + std::to_string(attempt) + " tentative(s)");
      (void)open_wallet_bridge();  // normally open since start; its failure is only logged
      slot.client = *client;
      slot.generation = generation;
      report_tor_status({TorState::Connected, 100, tor_phase_text("done"), ""});
      co_return *client;
    }
    log_line("⚠️ [TOR] Bootstrap échoué (tentative " + std::to_string(attempt) + "/3) : " + client.error().text());
    // The reason of the attempt that failed, while the next one starts.
    report_tor_status({TorState::Connecting, 0, tor_phase_text("starting"), client.error().text()});
    pause.expires_after(kPauseAfterFailure);
    co_await pause.async_wait(asio::use_awaitable);
  }
  const TorStatus last = last_tor_status();
  const Error failed =
      last.reason.empty() ? Error(TorError::StartFailed) : make_error(TorError::StartFailedBecause, last.reason);
  report_tor_status({TorState::Failed, last.progress, last.phase, failed.text()});
  co_return fail(TorError::StartFailed);
}

namespace testing {

void set_tor_bootstrap(TorBootstrap bootstrap) {
  MutexLock l(bootstrap_mu);
  bootstrap_override() = std::move(bootstrap);
}

void reset_tor_client() {
  // Only between tests, when no task uses the slot.
  tor_client_slot().client.reset();
}

}  // namespace testing
}  // namespace vorl::tor
