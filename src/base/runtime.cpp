#include "base/runtime.h"

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>

namespace vorl {

asio::io_context& runtime() {
  static asio::io_context* io = new asio::io_context();  // lives until exit: tasks may still run then
  return *io;
}

std::uint64_t raise_open_file_limit() {
  struct rlimit lim {};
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
    // Keeps run() going while no task is queued, for the life of the process.
    static asio::executor_work_guard<asio::io_context::executor_type> guard(runtime().get_executor());
    for (unsigned i = 0; i < n; ++i) {
      std::thread([] { runtime().run(); }).detach();
    }
  });
}

asio::thread_pool& blocking_pool() {
  static asio::thread_pool* pool = new asio::thread_pool(std::max(4u, std::thread::hardware_concurrency()));
  return *pool;
}

}  // namespace vorl
