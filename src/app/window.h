// The one application window: title "Vorlcoin Wallet", 1200 x 800 logical pixels at first,
// never smaller than 950 x 650, no menu, one web view showing the embedded page.
#pragma once

#include <webkit2/webkit2.h>

#include "app/app_context.h"

namespace vorl::app {

inline constexpr const char* kWindowTitle = "Vorlcoin Wallet";
inline constexpr int kWindowWidth = 1200;
inline constexpr int kWindowHeight = 800;
inline constexpr int kWindowMinWidth = 950;
inline constexpr int kWindowMinHeight = 650;

// Creates and shows the window with the asset scheme, the link policy and the command bridge
// installed, and starts loading `ctx.entry_uri`. Closing the window quits the GTK main loop.
// Main thread only, after gtk_init. Returns the web view (owned by the window).
[[nodiscard]] WebKitWebView* create_main_window(const AppContext& ctx);

}  // namespace vorl::app
