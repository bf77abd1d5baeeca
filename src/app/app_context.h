// What the process builds before it opens the window: the checked table of embedded assets.
#pragma once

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

}  // namespace vorl::app
