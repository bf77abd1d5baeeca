// The runtime's threads outlive every exit handler: a thread that ended during exit() would
// free its libraries' per-thread state while their exit handlers free the same.
#include "base/runtime.h"

#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <asio/post.hpp>

namespace {

std::atomic<int> ended{0};

// Counts the end of the runtime thread it belongs to.
struct CountsItsEnd {
  ~CountsItsEnd() { ended.fetch_add(1); }
};

// Runs after every exit handler registered later, the runtime's included: leaves the threads
// time to end if anything let them, then exits with how many did (0: none).
void linger_at_exit() {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::_Exit(ended.load());
}

[[noreturn]] void exit_with_runtime_threads_that_used_their_locals() {
  std::atexit(linger_at_exit);
  vorl::start_runtime(4);
  for (int i = 0; i < 16; ++i) {
    std::promise<void> ran;
    asio::post(vorl::runtime(), [&ran] {
      thread_local CountsItsEnd mark;
      (void)&mark;
      ran.set_value();
    });
    ran.get_future().wait();
  }
  std::exit(0);
}

TEST(RuntimeDeathTest, ItsThreadsAreNotWoundDownByExit) {
  // A process of its own: the runtime of this test program has started long before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit_with_runtime_threads_that_used_their_locals(), testing::ExitedWithCode(0), "");
}

}  // namespace
