#include "net/async_mutex.h"

#include <algorithm>

#include <asio/experimental/concurrent_channel.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vorl::net {

// A waiter sleeps on a one-slot channel that the releaser and the waiter's own timer both write
// to; whichever message comes first wakes it. A channel keeps a message sent before the waiter
// began to wait, which a cancelled timer would not: a lock handed over in that window would
// otherwise leave the waiter asleep until its limit. "granted" (read under mu_) stays the only
// truth about ownership, so a timeout racing a hand-over still ends with the waiter owning it.
struct AsyncMutex::Waiter {
  explicit Waiter(const asio::any_io_executor& ex) : executor(ex), wake(ex, 1), timer(ex) {}
  asio::any_io_executor executor;
  asio::experimental::concurrent_channel<void(std::error_code, bool)> wake;  // the flag is unused
  asio::steady_timer timer;  // touched only by the waiting coroutine
  bool granted = false;      // guarded by AsyncMutex::mu_
};

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& o) noexcept {
  if (this != &o) {
    release();
    m_ = o.m_;
    o.m_ = nullptr;
  }
  return *this;
}

void AsyncMutex::Guard::release() {
  if (m_ != nullptr) {
    m_->unlock();
    m_ = nullptr;
  }
}

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
  for (;;) {
    auto g = co_await lock_for(std::chrono::hours(24 * 365));
    if (g) co_return std::move(*g);
  }
}

asio::awaitable<std::optional<AsyncMutex::Guard>> AsyncMutex::lock_for(std::chrono::steady_clock::duration limit) {
  auto ex = co_await asio::this_coro::executor;
  std::shared_ptr<Waiter> w;
  {
    MutexLock l(mu_);
    if (!locked_) {
      locked_ = true;
      co_return Guard(this);
    }
    w = std::make_shared<Waiter>(ex);
    waiters_.push_back(w);
  }
  w->timer.expires_after(limit);
  w->timer.async_wait([w](std::error_code ec) {
    if (!ec) (void)w->wake.try_send(std::error_code(asio::error::timed_out), false);
  });
  std::error_code ec;  // cancellation of this coroutine ends the wait like a timeout
  (void)co_await w->wake.async_receive(asio::redirect_error(asio::use_awaitable, ec));
  w->timer.cancel();
  MutexLock l(mu_);
  if (w->granted) co_return Guard(this);
  waiters_.remove(w);
  co_return std::nullopt;
}

void AsyncMutex::unlock() {
  MutexLock l(mu_);
  if (waiters_.empty()) {
    locked_ = false;
    return;
  }
  auto w = std::move(waiters_.front());
  waiters_.pop_front();
  w->granted = true;  // ownership passes directly: locked_ stays true
  // Sent from a fresh handler: a release inside a destructor or under mu_ never resumes the
  // waiter inline.
  asio::post(w->executor, [w] { (void)w->wake.try_send(std::error_code{}, true); });
}

}  // namespace vorl::net
