// What every command file of app/cmd uses: the factories of an inline command (run
// on the calling, main, thread) and of a task command (run on the runtime), the turning of a
// typed result into the JSON answer, and the argument types by their short names.
#pragma once

#include "app/registry.h"
#include "base/config.h"
#include "settings/network_settings.h"

namespace vorl::app::cmd {

// Turns a typed result into the JSON answer.
template <class T>
Result<Json> answer(Result<T> r) {
  if (!r) return fail(std::move(r.error()));
  return Json(std::move(*r));
}

Result<Json> answer(Status r);

Result<Json> answer(Result<vault::WalletKeys> r);

Command inline_cmd(std::string name, std::vector<ArgSpec> args, InlineHandler h);

Command task_cmd(std::string name, std::vector<ArgSpec> args, TaskHandler h);

using enum ArgType;

// What the network panel shows: the settings in force (empty texts: the built-in values), the
// built-in values themselves, what the last reading of the file refused, and which bridge
// programs are installed.
Json network_settings_answer();

}  // namespace vorl::app::cmd
