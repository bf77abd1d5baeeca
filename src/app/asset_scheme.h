// Serves the embedded page from the application's own URI scheme ("vorl://app/...").
#pragma once

#include <webkit2/webkit2.h>

namespace vorl::app {

// Registers the scheme on `context` and declares it secure (the page is a secure context,
// so the clipboard API is available) and CORS-enabled (the page's module script and style
// sheet are fetched in CORS mode). Each request is decompressed on the main thread when the
// web view asks for it; an unknown path answers 404.
void register_asset_scheme(WebKitWebContext* context);

}  // namespace vorl::app
