/*
 * Watches the node's block height in a loop: wait, fetch "/info", extract the height with
 * blocks_in_info, and emit an event if it exceeds the highest seen. The height lives in the
 * coroutine, so each monitor started counts from 0 on its own.
 */
#include "node/network_monitor.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/json_reader.h"
#include "base/result.h"
#include "base/runtime.h"
#include "node/tor_fetch.h"

namespace vorl::node {

std::optional<std::uint64_t> blocks_in_info(std::string_view body) {
  const auto parsed = json_reader::parse_ordered(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& info = *parsed;
  auto it = info.find("blocks");
  if (it == info.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  // A non-negative value may also be stored as signed; the sign is checked before the cast, which
  // would turn -1 into a huge height.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

asio::awaitable<void> run_network_monitor(EventSink emit, std::chrono::steady_clock::duration period,
                                          std::uint64_t polls) {
  std::uint64_t last_height = 0;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (std::uint64_t done = 0; polls == 0 || done < polls; ++done) {
    // Set again each round, so the period runs from the end of one poll to the start of the next.
    timer.expires_after(period);
    co_await timer.async_wait(asio::use_awaitable);
    try {
      auto body = co_await tor_fetch("GET", "/info");
      if (!body) continue;
      auto height = blocks_in_info(*body);
      // `continue` still counts the poll. After 120, a height of 118 or 120 is silent and 121
      // emits.
      if (!height || *height <= last_height) continue;
      last_height = *height;
      try {
        emit("network-update", Json(nullptr));
      } catch (...) {
      }
    } catch (...) {
      // A poll must never end the monitor.
    }
  }
}

void spawn_network_monitor(EventSink emit) {
  asio::co_spawn(runtime(), run_network_monitor(std::move(emit)), asio::detached);
}

}  // namespace vorl::node
