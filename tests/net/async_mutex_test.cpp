#include "net/async_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/runtime.h"
#include "net/with_timeout.h"
#include "support/run_task.h"

namespace vorl::net {
namespace {

using std::chrono::milliseconds;

using test::run_task;

asio::awaitable<void> sleep_for(milliseconds d) {
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  co_await t.async_wait(asio::use_awaitable);
}

// One thread runs the waiters, so they queue in the order they were started whatever the
// machine's timing; each holds the lock across a real timer wait.
TEST(AsyncMutex, SerialisesHoldersInArrivalOrder) {
  AsyncMutex m;
  asio::io_context io;
  int inside = 0, max_inside = 0;
  std::vector<int> order;
  for (int i = 0; i < 8; ++i) {
    asio::co_spawn(
        io,
        [&, i]() -> asio::awaitable<void> {
          auto g = co_await m.lock();
          max_inside = std::max(max_inside, ++inside);
          order.push_back(i);
          co_await sleep_for(milliseconds(10));
          --inside;
        },
        asio::detached);
  }
  io.run();
  EXPECT_EQ(max_inside, 1);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(AsyncMutex, TimedWaitExpiresAndLeavesTheQueue) {
  AsyncMutex m;
  auto held = run_task([&]() -> asio::awaitable<bool> {
    auto g = co_await m.lock();
    auto start = std::chrono::steady_clock::now();
    auto other = co_await m.lock_for(milliseconds(100));
    auto waited = std::chrono::steady_clock::now() - start;
    co_return !other && waited >= milliseconds(95);
  }());
  EXPECT_TRUE(held);
  // The expired waiter is gone: the lock is free again at once.
  auto again =
      run_task([&]() -> asio::awaitable<bool> { co_return (co_await m.lock_for(milliseconds(1))).has_value(); }());
  EXPECT_TRUE(again);
}

TEST(AsyncMutex, TimedWaitGetsTheLockWhenReleasedInTime) {
  AsyncMutex m;
  auto ok = run_task([&]() -> asio::awaitable<bool> {
    auto g = std::make_shared<AsyncMutex::Guard>(co_await m.lock());
    auto ex = co_await asio::this_coro::executor;
    asio::co_spawn(
        ex,
        [g]() -> asio::awaitable<void> {
          co_await sleep_for(milliseconds(50));
          g->release();
        },
        asio::detached);
    g.reset();
    auto got = co_await m.lock_for(milliseconds(2000));
    co_return got.has_value();
  }());
  EXPECT_TRUE(ok);
}

// Hand-overs racing the start of a wait, from several threads: a hand-over that lands before
// the waiter sleeps must still wake it at once rather than at the end of its limit.
TEST(AsyncMutex, HandOverJustBeforeTheWaitIsNotLost) {
  AsyncMutex m;
  std::atomic<long long> longest_us{0};
  std::atomic<int> failures{0};
  std::vector<std::future<void>> tasks;
  for (int t = 0; t < 4; ++t) {
    tasks.push_back(std::async(std::launch::async, [&] {
      run_task([&]() -> asio::awaitable<int> {
        for (int i = 0; i < 5000; ++i) {
          const auto start = std::chrono::steady_clock::now();
          auto g = co_await m.lock_for(std::chrono::seconds(20));
          if (!g) ++failures;
          // Hold across a hop to another runtime thread, so releases land while others queue.
          co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
          g.reset();
          const auto us =
              std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
          long long seen = longest_us.load();
          while (us.count() > seen && !longest_us.compare_exchange_weak(seen, us.count())) {
          }
        }
        co_return 0;
      }());
    }));
  }
  for (auto& t : tasks) t.get();
  EXPECT_EQ(failures, 0);
  // Holders release at once; a lost wake-up would show as a wait of the whole 20 s limit.
  EXPECT_LT(longest_us.load(), 10'000'000);
}

TEST(WithTimeout, ValueOrNothing) {
  auto fast = run_task([]() -> asio::awaitable<std::optional<int>> {
    co_return co_await with_timeout([]() -> asio::awaitable<int> { co_return 7; }(), milliseconds(500));
  }());
  EXPECT_EQ(fast, 7);
  auto start = std::chrono::steady_clock::now();
  auto slow = run_task([]() -> asio::awaitable<std::optional<int>> {
    co_return co_await with_timeout(
        []() -> asio::awaitable<int> {
          co_await sleep_for(milliseconds(5000));
          co_return 7;
        }(),
        milliseconds(100));
  }());
  EXPECT_EQ(slow, std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2000));  // the slow step was cancelled
}

}  // namespace
}  // namespace vorl::net
