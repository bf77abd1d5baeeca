#include "net/async_mutex.h"

#include <algorithm>

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vorl::net {

// A suspended waiter sleeps on its own timer; unlock() wakes it early by cancelling the timer
// after marking it granted, so "granted" (read under mu_) is the only truth about ownership.
struct AsyncMutex::Waiter {
  explicit Waiter(const asio::any_io_executor& ex) : timer(ex) {}
  asio::steady_timer timer;
  bool granted = false;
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
    std::lock_guard l(mu_);
    if (!locked_) {
      locked_ = true;
      co_return Guard(this);
    }
    w = std::make_shared<Waiter>(ex);
    w->timer.expires_after(limit);
    waiters_.push_back(w);
  }
  std::error_code ec;
  co_await w->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  std::lock_guard l(mu_);
  if (w->granted) co_return Guard(this);
  waiters_.remove(w);
  co_return std::nullopt;
}

void AsyncMutex::unlock() {
  std::lock_guard l(mu_);
  if (waiters_.empty()) {
    locked_ = false;
    return;
  }
  auto w = std::move(waiters_.front());
  waiters_.pop_front();
  w->granted = true;  // ownership passes directly: locked_ stays true
  w->timer.cancel();
}

}  // namespace vorl::net
