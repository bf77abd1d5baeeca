// Calling a registered command the way the page does, for the tests of the command table.
// Only for test programs linked with the command registry.
#pragma once

#include <future>
#include <string_view>

#include "app/registry.h"
#include "base/runtime.h"

namespace vorl::test {

// Starts the runtime if needed, dispatches `name` with `args` and waits for its answer, inline
// and task commands alike: the command's value or its French error text.
[[nodiscard]] inline Result<Json> call_command(std::string_view name, const nlohmann::json& args) {
  start_runtime();
  std::promise<Result<Json>> done;
  auto answer = done.get_future();
  app::dispatch(name, args, [&done](Result<Json> r) { done.set_value(std::move(r)); });
  return answer.get();
}

}  // namespace vorl::test
