// How background tasks reach the page: the shell (or a test) supplies the sink.
#pragma once

#include <functional>
#include <string_view>

#include "base/result.h"

namespace vorl {

// Emits the event `name` with `payload` to the page. May be called from any thread.
using EventSink = std::function<void(std::string_view name, const Json& payload)>;

}  // namespace vorl
