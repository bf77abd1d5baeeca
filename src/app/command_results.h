// What each command of the registry answers on success, by name: the shape of the "ok" value
// the page receives. `vorl-call --list-commands` lists it beside the arguments, and the page's
// typed call table is generated from that list.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vorl::app {

// The answer's shape for `command`, one of:
//   "Text" (a JSON string), "Number", "Boolean", "Null",
//   "Keys" (the wallet record), "History" (the history items), "Orders" (the dark pool),
//   "Swaps" (swap contracts), "SwapStatuses" (get_swap_status's items),
//   "TorStatus", "NetworkSettings" (the network panel's answer),
//   "Json" (any JSON value, read by the page member by member).
// nullopt for a name without one (a command added without saying what it answers).
[[nodiscard]] std::optional<std::string_view> result_type(std::string_view command);

// How many commands have a result type: the registry's size when the table has no stale name.
[[nodiscard]] std::size_t result_type_count();

}  // namespace vorl::app
