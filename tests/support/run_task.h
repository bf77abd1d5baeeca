// Runs a coroutine on the shared runtime and waits for it on the calling thread: the bridge
// between a plain test body and the asynchronous code under test.
#pragma once

#include <exception>
#include <future>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>

#include "base/runtime.h"

namespace vorl::test {

// The task's value, or its exception rethrown here.
template <class T>
T run_task(asio::awaitable<T> task) {
  start_runtime();
  std::promise<T> done;
  auto result = done.get_future();
  asio::co_spawn(runtime(), std::move(task), [&done](std::exception_ptr e, T value) {
    if (e) done.set_exception(e);
    else done.set_value(std::move(value));
  });
  return result.get();
}

inline void run_task(asio::awaitable<void> task) {
  start_runtime();
  std::promise<void> done;
  auto result = done.get_future();
  asio::co_spawn(runtime(), std::move(task), [&done](std::exception_ptr e) {
    if (e) done.set_exception(e);
    else done.set_value();
  });
  result.get();
}

}  // namespace vorl::test
