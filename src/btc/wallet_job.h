// Running the blocking wallet work (libcurl, signing) on the runtime's blocking pool while the
// command's task waits for it, at most a time limit.
//
// A payment must never go out after its command has answered with its timeout text: the page
// has told the user it failed, and a retry would pay twice. So the worker asks begin_broadcast()
// right before broadcasting, and the waiter decides a timeout under the same lock: either the
// timeout comes first and the broadcast is refused, or the broadcast has begun and the waiter
// keeps waiting for its outcome (bounded by the request's own time limit) instead of answering
// with a timeout.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "base/mutex.h"
#include "base/result.h"
#include "btc/btc_error.h"

namespace vorl::btc {

// How long a wallet command waits for its worker.
inline constexpr std::chrono::seconds kWalletTimeLimit{300};

// Shared by a command's task and its worker. Thread-safe.
class JobControl {
 public:
  // True, and from then on the waiter waits for the worker's answer, unless the waiter has
  // already answered with its timeout: then false, and the worker must not broadcast. Called at
  // most once, right before the broadcast (a checked build stops at a second call).
  [[nodiscard]] bool begin_broadcast();
  // True once the waiter has answered with its timeout: the work's answer is no longer wanted,
  // and long work (a synchronisation) stops at its next check, freeing its worker.
  [[nodiscard]] bool cancelled();

 private:
  friend struct JobState;
  enum class Stage { Working, Broadcasting, TimedOut };
  Mutex mu_;
  Stage stage_ VORL_GUARDED_BY(mu_) = Stage::Working;
};

using WalletWork = std::function<Result<Json>(JobControl&)>;

// A secret text (the seed) shared by a command and its worker, which may outlive the command
// after a timeout: wiped when the last holder lets go.
[[nodiscard]] std::shared_ptr<const std::string> share_secret(const std::string& text);

// Posts `work` to blocking_pool() and waits for it. Returns its result; BtcError::JobTimedOut
// when `limit` passed first (nullopt: no limit) and no broadcast had begun (each command words
// it); BtcError::JobCrashed with the exception's text when the work threw.
// Callers pass `work` as a named, moved variable: GCC 12 destroys a lambda temporary of a
// co_await expression twice.
[[nodiscard]] asio::awaitable<Result<Json>> run_wallet_job(WalletWork work,
                                                           std::optional<std::chrono::steady_clock::duration> limit);

// The limit the wallet commands use (kWalletTimeLimit unless a test shortened it).
[[nodiscard]] std::chrono::steady_clock::duration wallet_time_limit();

// When a synchronisation started now must be over: a fifth of the limit (at most a minute)
// before it, so that the command answers with the synchronisation's own text and has time left
// to build and broadcast.
[[nodiscard]] std::chrono::steady_clock::time_point wallet_sync_deadline();

namespace testing {
// Test seam: replaces the 300-second limit (nullopt restores it).
void set_wallet_time_limit(std::optional<std::chrono::steady_clock::duration> limit);
// Blocks until no wallet worker is running (answered or not).
void wait_for_idle_workers();
}  // namespace testing

}  // namespace vorl::btc
