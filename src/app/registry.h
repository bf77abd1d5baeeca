// The command registry: every command the page may call, by exact name, with its declared
// arguments and whether it runs inline (on the calling thread) or as a task on the runtime.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "app/args.h"
#include "base/result.h"

namespace vorl::app {

using InlineHandler = std::function<Result<Json>(const Args&)>;
using TaskHandler = std::function<asio::awaitable<Result<Json>>(const Args&)>;

struct Command {
  std::string name;
  std::vector<ArgSpec> args;
  InlineHandler run_inline;  // set for inline commands
  TaskHandler run_task;      // set for task commands
  [[nodiscard]] bool is_inline() const { return static_cast<bool>(run_inline); }
};

// The whole table, built once (commands.cpp).
[[nodiscard]] const std::vector<Command>& commands();
[[nodiscard]] const Command* find_command(std::string_view name);

// Receives the one answer of a call. Called exactly once, from the calling thread for inline
// commands and unknown names, from a runtime thread for task commands.
using Reply = std::function<void(Result<Json>)>;

// Runs the call `name(args)`. Inline commands answer before dispatch returns; task commands
// are started on vorl::runtime() (decoding their arguments at the start of the task) and
// answer when they end. An unknown name answers AppError::CommandNotFound ("command NAME not
// found"); a handler that throws answers thrown_answer(), never crashes.
// Once a command has answered, the stack its calls used is wiped: on the calling thread before
// dispatch returns for inline commands (wipe_stack), on every runtime thread once its current
// handler returns for tasks (request_stack_wipe; wait_for_stack_wipes waits for it). The
// arguments, the answer and the reply text may hold the password, the phrase or the seed. Heap copies are wiped as
// they are freed (src/app/wipe_on_free.cpp, linked into every program with this registry).
void dispatch(std::string_view name, const nlohmann::json& args, Reply reply);

// The answer of a handler that threw, called inside its catch block (the registry's one guard):
// AppError::CommandThrew, "❌ Erreur interne : " + the exception's what(), or + "exception" for
// anything else thrown.
[[nodiscard]] Result<Json> thrown_answer();

// The wire form of an answer: {"ok":VALUE} or {"error":"TEXT"}. Non-finite numbers become null.
[[nodiscard]] std::string reply_text(const Result<Json>& answer);

}  // namespace vorl::app
