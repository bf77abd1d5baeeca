// A mutex and its scoped lock that clang's thread-safety analysis knows (thread_annotations.h):
// members written VORL_GUARDED_BY(mu) may only be touched with mu held, checked at compile time
// in the clang build.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/thread_annotations.h"

namespace vorl {

class VORL_CAPABILITY("mutex") Mutex {
 public:
  void lock() VORL_ACQUIRE() { m_.lock(); }
  void unlock() VORL_RELEASE() { m_.unlock(); }
  [[nodiscard]] bool try_lock() VORL_TRY_ACQUIRE(true) { return m_.try_lock(); }

 private:
  friend class MutexLock;
  std::mutex m_;
};

// Holds `mu` for its lifetime; wait() lets go of it while blocked, as std::condition_variable
// does, and holds it again when the predicate is checked and on return.
class VORL_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mu) VORL_ACQUIRE(mu) : lock_(mu.m_) {}
  ~MutexLock() VORL_RELEASE() = default;
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  template <class Predicate>
  void wait(std::condition_variable& cv, Predicate ready) {
    cv.wait(lock_, ready);
  }
  // As wait(), for at most `limit`: the predicate's last value (false when the time ran out).
  template <class Rep, class Period, class Predicate>
  [[nodiscard]] bool wait_for(std::condition_variable& cv, const std::chrono::duration<Rep, Period>& limit,
                              Predicate ready) {
    return cv.wait_for(lock_, limit, ready);
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace vorl
