// An asynchronous mutex for coroutines on the shared runtime: waiting for it suspends the
// coroutine instead of blocking a thread, and a wait can be bounded in time. Waiters are served
// in arrival order. All members are thread-safe.
#pragma once

#include <chrono>
#include <list>
#include <memory>
#include <optional>

#include <asio/awaitable.hpp>

#include "base/mutex.h"

namespace vorl::net {

class AsyncMutex {
 public:
  // Owns the lock while alive; moving transfers ownership. Releasing hands the lock to the
  // oldest waiter, if any.
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* m) : m_(m) {}
    Guard(Guard&& o) noexcept : m_(o.m_) { o.m_ = nullptr; }
    Guard& operator=(Guard&& o) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { release(); }
    void release();
    [[nodiscard]] bool owns() const { return m_ != nullptr; }

   private:
    AsyncMutex* m_ = nullptr;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Waits without bound for the lock and returns its guard.
  [[nodiscard]] asio::awaitable<Guard> lock();

  // Waits at most `limit` for the lock. Returns the guard, or nullopt when the wait expired
  // (the mutex is then left untouched by this caller). If the coroutine is cancelled while
  // waiting, it also returns nullopt.
  [[nodiscard]] asio::awaitable<std::optional<Guard>> lock_for(std::chrono::steady_clock::duration limit);

 private:
  struct Waiter;
  void unlock() VORL_EXCLUDES(mu_);

  Mutex mu_;
  bool locked_ VORL_GUARDED_BY(mu_) = false;
  std::list<std::shared_ptr<Waiter>> waiters_ VORL_GUARDED_BY(mu_);
};

}  // namespace vorl::net
