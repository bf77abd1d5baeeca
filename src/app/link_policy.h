// Keeps the web view on the app's own origin and hands web links to the desktop's browser.
#pragma once

#include <webkit2/webkit2.h>

namespace vorl::app {

// Connects `view`'s navigation policy: navigations and new-window requests to the app's own
// origin go ahead (new windows are never created); any other destination is refused, and an
// http(s) one is opened in the desktop's default browser instead.
void install_link_policy(WebKitWebView* view);

}  // namespace vorl::app
