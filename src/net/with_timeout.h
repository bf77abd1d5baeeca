// Bounding one asynchronous step by a timer.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vorl::net {

namespace detail {
template <class T>
asio::awaitable<std::optional<T>> as_optional(asio::awaitable<T> op) {
  co_return std::optional<T>(co_await std::move(op));
}
}  // namespace detail

// Runs `op` and a timer of `limit` side by side. Returns op's value when it finishes first;
// otherwise cancels it (its socket operations end with operation_aborted), waits for it to
// unwind, and returns nullopt. An exception thrown by `op` before the timer fires is rethrown.
template <class T>
[[nodiscard]] asio::awaitable<std::optional<T>> with_timeout(asio::awaitable<T> op,
                                                             std::chrono::steady_clock::duration limit) {
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer timer(ex, limit);
  auto [order, error, value, timer_ec] =
      co_await asio::experimental::make_parallel_group(
          asio::co_spawn(ex, detail::as_optional(std::move(op)), asio::experimental::deferred),
          timer.async_wait(asio::experimental::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  (void)timer_ec;
  if (order[0] == 1) co_return std::nullopt;
  if (error) std::rethrow_exception(error);
  co_return std::move(value);
}

}  // namespace vorl::net
