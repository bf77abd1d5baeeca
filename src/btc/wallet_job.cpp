#include "btc/wallet_job.h"

#include <condition_variable>

#include <asio/experimental/concurrent_channel.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/check.h"
#include "base/runtime.h"
#include "base/stack_wipe.h"
#include "btc/btc_error.h"
#include "crypto/wipe.h"

namespace vorl::btc {
namespace {

struct Limits {
  Mutex mu;
  std::optional<std::chrono::steady_clock::duration> limit VORL_GUARDED_BY(mu);
  std::condition_variable idle;
  int running VORL_GUARDED_BY(mu) = 0;
};
Limits& limits() {
  static Limits l;
  return l;
}

}  // namespace

// The waiter sleeps on a channel that both the worker's answer and the timer write to; a
// channel keeps a message sent before the wait began.
struct JobState {
  explicit JobState(const asio::any_io_executor& ex) : wake(ex, 2), timer(ex) {}
  JobControl control;
  std::optional<Result<Json>> result VORL_GUARDED_BY(control.mu_);
  asio::experimental::concurrent_channel<void(std::error_code, bool)> wake;  // the flag is unused
  asio::steady_timer timer;  // touched only by the waiting coroutine

  static bool time_out(JobState& s) {
    MutexLock l(s.control.mu_);
    if (s.result || s.control.stage_ == JobControl::Stage::Broadcasting) return false;
    s.control.stage_ = JobControl::Stage::TimedOut;
    return true;
  }
  static void finish(JobState& s, Result<Json> r) {
    MutexLock l(s.control.mu_);
    s.result = std::move(r);
  }
  static std::optional<Result<Json>> take(JobState& s) {
    MutexLock l(s.control.mu_);
    auto r = std::move(s.result);
    s.result.reset();
    return r;
  }
};

bool JobControl::begin_broadcast() {
  MutexLock l(mu_);
  VORL_ASSUME(stage_ != Stage::Broadcasting);
  if (stage_ == Stage::TimedOut) return false;
  stage_ = Stage::Broadcasting;
  return true;
}

bool JobControl::cancelled() {
  MutexLock l(mu_);
  return stage_ == Stage::TimedOut;
}

asio::awaitable<Result<Json>> run_wallet_job(WalletWork work,
                                             std::optional<std::chrono::steady_clock::duration> limit) {
  auto state = std::make_shared<JobState>(co_await asio::this_coro::executor);
  {
    MutexLock l(limits().mu);
    ++limits().running;
  }
  asio::post(blocking_pool(), [state, work = std::move(work)] {
    Result<Json> r = fail(BtcError::JobCrashed, "");
    try {
      r = work(state->control);
    } catch (const std::exception& e) {
      r = fail(BtcError::JobCrashed, e.what());
    } catch (...) {
      r = fail(BtcError::JobCrashed, "exception inconnue");
    }
    JobState::finish(*state, std::move(r));
    (void)state->wake.try_send(std::error_code{}, true);
    // The work handled the seed, keys and signed transactions on this pool thread's stack.
    wipe_stack();
    MutexLock l(limits().mu);
    if (--limits().running == 0) limits().idle.notify_all();
  });
  if (limit) {
    state->timer.expires_after(*limit);
    state->timer.async_wait([state](std::error_code ec) {
      if (!ec) (void)state->wake.try_send(std::error_code(asio::error::timed_out), false);
    });
  }
  for (;;) {
    std::error_code ec;  // a cancelled wait counts as a timeout
    (void)co_await state->wake.async_receive(asio::redirect_error(asio::use_awaitable, ec));
    if (auto r = JobState::take(*state)) {
      state->timer.cancel();
      co_return std::move(*r);
    }
    if (JobState::time_out(*state)) {
      state->timer.cancel();
      co_return fail(BtcError::JobTimedOut);
    }
    // Either a broadcast is under way (its answer will come), or the answer arrived between
    // the two checks: wait for the worker's message.
  }
}

std::shared_ptr<const std::string> share_secret(const std::string& text) {
  return std::shared_ptr<const std::string>(new std::string(text), [](const std::string* p) {
    crypto::secure_wipe(*const_cast<std::string*>(p));
    delete p;
  });
}

std::chrono::steady_clock::duration wallet_time_limit() {
  MutexLock l(limits().mu);
  return limits().limit.value_or(kWalletTimeLimit);
}

std::chrono::steady_clock::time_point wallet_sync_deadline() {
  const auto limit = wallet_time_limit();
  const auto margin = std::min<std::chrono::steady_clock::duration>(limit / 5, std::chrono::minutes(1));
  return std::chrono::steady_clock::now() + (limit - margin);
}

namespace testing {

void set_wallet_time_limit(std::optional<std::chrono::steady_clock::duration> limit) {
  MutexLock l(limits().mu);
  limits().limit = limit;
}

void wait_for_idle_workers() {
  Limits& lim = limits();
  MutexLock l(lim.mu);
  l.wait(lim.idle, [&]() VORL_REQUIRES(lim.mu) { return lim.running == 0; });
}

}  // namespace testing
}  // namespace vorl::btc
