// The network monitor: polls the node's "/info" and tells the page, with the event
// "network-update" (payload null), each time the block height grows. (The page's other events:
// "scan-progress", how far a reading of the ledger list has come, ledger/network_queries.h;
// "tor-status", what Tor is doing, tor_status.h; "node-status", whether the node can be reached
// and why not, node_reach.h, which the monitor's polls keep current like every exchange.)
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/events.h"

namespace vorl::node {

inline constexpr std::chrono::seconds kMonitorPeriod{5};

// The height in an "/info" body: "blocks" as a non-negative integer. nullopt when the body is
// not JSON, not an object, or "blocks" is missing, negative, fractional or not a number.
[[nodiscard]] std::optional<std::uint64_t> blocks_in_info(std::string_view body);

// Polls: waits `period`, fetches GET "/info" through tor_fetch, and calls
// emit("network-update", null) when the height exceeds the highest seen so far (which starts
// at 0). Every failure is swallowed until the next poll; an emit that throws is ignored.
// Returns after `polls` polls; 0 means never (the wallet's monitor).
asio::awaitable<void> run_network_monitor(EventSink emit, std::chrono::steady_clock::duration period = kMonitorPeriod,
                                          std::uint64_t polls = 0);

// Spawns run_network_monitor on the shared runtime, detached, with the 5-second period.
void spawn_network_monitor(EventSink emit);

}  // namespace vorl::node
