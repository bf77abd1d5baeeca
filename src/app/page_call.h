// One call from the page as it arrives over the bridge: the JSON text
// {"cmd": NAME, "args": {...}}.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace vorl::app {

struct PageCall {
  std::string cmd;
  nlohmann::json args;  // {} when the page sent none; otherwise as sent (checked by the command)
};

// Reads one call (json_reader::parse: nesting bounded, a syntax error given by line and column
// only). Fails with AppError::BadPageCall ("❌ Requête IPC invalide : " and the reason) when
// `text` is not JSON, not an object, or has no string member "cmd". Never throws.
[[nodiscard]] Result<PageCall> parse_page_call(std::string_view text);

// A page that is not of the app's own origin is answered AppError::ForeignPage.

}  // namespace vorl::app
