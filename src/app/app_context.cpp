#include "app/app_context.h"

#include "app/app_origin.h"
#include "app/embedded_assets.h"

namespace vorl::app {

Result<AppContext> build_app_context() {
  if (find_asset("/index.html") == nullptr) return fail("the page's index.html is not embedded");
  AppContext ctx{kAppEntryUri, 0};
  for (const auto& asset : embedded_assets()) {
    auto bytes = decompress_asset(asset);
    if (!bytes) return fail(bytes.error());
    ++ctx.asset_count;
  }
  return ctx;
}

}  // namespace vorl::app
