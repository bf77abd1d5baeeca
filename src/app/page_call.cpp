#include "app/page_call.h"

#include "app/app_error.h"
#include "base/json_reader.h"

namespace vorl::app {

Result<PageCall> parse_page_call(std::string_view text) {
  // The call's arguments may hold secrets (a password, a phrase, a seed): a syntax error names
  // only where it is.
  auto parsed = json_reader::parse(text, json_reader::Errors::PositionOnly);
  if (!parsed) return fail(AppError::BadPageCall, parsed.error().text());
  nlohmann::json& msg = *parsed;
  if (!msg.is_object()) return fail(AppError::BadPageCall, json_reader::invalid_type(msg, "a map"));
  auto cmd = msg.find("cmd");
  if (cmd == msg.end()) return fail(AppError::BadPageCall, "missing field `cmd`");
  if (!cmd->is_string()) return fail(AppError::BadPageCall, json_reader::invalid_type(*cmd, "a string"));
  PageCall call{cmd->get<std::string>(), nlohmann::json::object()};
  if (auto args = msg.find("args"); args != msg.end()) call.args = std::move(*args);
  return call;
}

}  // namespace vorl::app
