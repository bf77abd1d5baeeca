#include "app/registry.h"

#include <exception>
#include <memory>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "app/app_error.h"
#include "base/runtime.h"
#include "base/stack_wipe.h"

namespace vorl::app {
namespace {

asio::awaitable<void> run_task(const Command* cmd, nlohmann::json args, std::shared_ptr<Reply> reply) {
  Result<Json> answer = fail("");
  try {
    auto decoded = decode_args(cmd->name, cmd->args, args);
    if (!decoded) {
      answer = fail(decoded.error());
    } else {
      answer = co_await cmd->run_task(*decoded);
    }
  } catch (...) {
    answer = thrown_answer();
  }
  // The arguments, the answer and the reply text passed through the stacks of the runtime
  // threads that ran the task's parts; asked before the reply, so that a caller holding the
  // answer may wait_for_stack_wipes() and find them gone, this thread's included.
  request_stack_wipe();
  (*reply)(std::move(answer));
}

}  // namespace

Result<Json> thrown_answer() {
  try {
    throw;
  } catch (const std::exception& e) {
    return fail(AppError::CommandThrew, e.what());
  } catch (...) {
    return fail(AppError::CommandThrew, "exception");
  }
}

const Command* find_command(std::string_view name) {
  for (const auto& c : commands())
    if (c.name == name) return &c;
  return nullptr;
}

void dispatch(std::string_view name, const nlohmann::json& args, Reply reply) {
  const Command* cmd = find_command(name);
  if (cmd == nullptr) {
    reply(fail(AppError::CommandNotFound, name));
    return;
  }
  if (cmd->is_inline()) {
    Result<Json> answer = fail("");
    try {
      auto decoded = decode_args(cmd->name, cmd->args, args);
      answer = decoded ? cmd->run_inline(*decoded) : fail(decoded.error());
    } catch (...) {
      answer = thrown_answer();
    }
    reply(std::move(answer));
    wipe_stack();
    return;
  }
  asio::co_spawn(runtime(), run_task(cmd, args, std::make_shared<Reply>(std::move(reply))), asio::detached);
}

std::string reply_text(const Result<Json>& answer) {
  Json wire = Json::object();
  if (answer) {
    wire["ok"] = *answer;
  } else {
    wire["error"] = answer.error().text();
  }
  // Invalid UTF-8 from a lower layer must not throw here: replace it.
  return wire.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vorl::app
