// What the process builds before it opens the window: the checked table of embedded assets.
#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"

namespace vorl::app {

struct AppContext {
  std::string entry_uri;  // the page the window loads
  std::size_t asset_count = 0;
};

// Checks that the page's entry document is embedded and that every embedded asset decodes.
// Fails with a text naming the first broken asset.
[[nodiscard]] Result<AppContext> build_app_context();

// How much stack the start-up thread gets: decoding the asset table needs more than a
// secondary thread's default on some systems.
inline constexpr std::size_t kContextStackBytes = 8u << 20;

// build_app_context() on a thread of its own with a kContextStackBytes stack, waited for; every
// program that opens the wallet's window starts so. Fails with build_app_context()'s text, or
// with "cannot create the start-up thread".
[[nodiscard]] Result<AppContext> build_app_context_on_big_stack();

}  // namespace vorl::app
