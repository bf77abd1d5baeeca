#include "base/runtime.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>

#include "base/mutex.h"
#include "base/stack_wipe.h"

namespace vorl {
namespace {

// How long an idle runtime thread waits before it looks for a wipe request.
constexpr auto kRuntimeIdleCheck = std::chrono::milliseconds(200);

struct StackWipes {
  std::atomic<std::uint64_t> requested{0};
  Mutex mu;
  std::condition_variable done_cv;
  std::vector<std::uint64_t> done VORL_GUARDED_BY(mu);  // per runtime thread: the last request it honoured
};

StackWipes& stack_wipes() {
  static StackWipes* w = new StackWipes();  // lives until exit, like the threads that use it
  return *w;
}

// Handlers run below this frame, so a wipe from here covers every frame they used.
void run_runtime_thread(std::size_t index) {
  StackWipes& w = stack_wipes();
  std::uint64_t honoured = 0;
  while (!runtime().stopped()) {
    (void)runtime().run_one_for(kRuntimeIdleCheck);
    const std::uint64_t asked = w.requested.load(std::memory_order_acquire);
    if (asked != honoured) {
      wipe_stack();
      honoured = asked;
      MutexLock lock(w.mu);
      w.done[index] = asked;
      w.done_cv.notify_all();
    }
  }
}

}  // namespace

void request_stack_wipe() noexcept { stack_wipes().requested.fetch_add(1, std::memory_order_acq_rel); }

void wait_for_stack_wipes() {
  StackWipes& w = stack_wipes();
  const std::uint64_t asked = w.requested.load(std::memory_order_acquire);
  MutexLock lock(w.mu);
  lock.wait(w.done_cv, [&]() VORL_REQUIRES(w.mu) {
    return std::all_of(w.done.begin(), w.done.end(), [asked](std::uint64_t d) { return d >= asked; });
  });
}

asio::io_context& runtime() {
  static asio::io_context* io = new asio::io_context();  // lives until exit: tasks may still run then
  return *io;
}

std::uint64_t raise_open_file_limit() {
  struct rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
  if (lim.rlim_cur < lim.rlim_max) {
    struct rlimit raised = lim;
    raised.rlim_cur = lim.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  return static_cast<std::uint64_t>(lim.rlim_cur);
}

void start_runtime(unsigned threads) {
  static std::once_flag once;
  std::call_once(once, [threads] {
    (void)raise_open_file_limit();
    unsigned n = threads ? threads : std::max(2u, std::thread::hardware_concurrency());
    n = std::max(2u, n);
    // Keeps run() going while no task is queued, for the life of the process. Never destroyed:
    // a guard ended by the exit handlers would let every runtime thread end during exit, and a
    // thread that had used OpenSSL then frees its per-thread state while OpenSSL's own exit
    // handler frees the same (a double free at exit, seen about once in a hundred runs). Built
    // in static storage rather than on the heap: a pointer nothing reads would be optimised
    // away and the guard reported as leaked.
    using Guard = asio::executor_work_guard<asio::io_context::executor_type>;
    alignas(Guard) static unsigned char guard_storage[sizeof(Guard)];
    ::new (static_cast<void*>(guard_storage)) Guard(runtime().get_executor());
    {
      StackWipes& w = stack_wipes();
      MutexLock lock(w.mu);
      w.done.assign(n, w.requested.load());
    }
    for (unsigned i = 0; i < n; ++i) {
      std::thread([i] { run_runtime_thread(i); }).detach();
    }
  });
}

asio::thread_pool& blocking_pool() {
  static asio::thread_pool* pool = new asio::thread_pool(std::max(4u, std::thread::hardware_concurrency()));
  return *pool;
}

}  // namespace vorl
