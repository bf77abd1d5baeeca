// vorlcoin-wallet: the desktop wallet. One window, one embedded page, the command registry
// behind it; closing the window ends the process.

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtk/gtk.h>

#include "app/app_context.h"
#include "app/page_bridge.h"
#include "app/setup.h"
#include "app/window.h"
#include "base/config.h"
#include "base/core_dumps.h"
#include "settings/network_settings.h"
#include "tor/socks_bridge.h"

namespace {

constexpr int kFatalStatus = 101;

// The web view keeps the page's storage (its list of swaps among it) in a folder named after the
// program, $XDG_DATA_HOME/vorlcoin-wallet: a build with a wallet folder of its own (the
// development wallet) gets a storage folder of its own too, so that its page never replaces
// the real wallet's list.
std::string program_name() {
  const std::string folder = vorl::config::wallet_folder_name();
  return folder == "VorlcoinWallet" ? "vorlcoin-wallet" : "vorlcoin-wallet-" + folder;
}

[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "vorlcoin-wallet: %s\n", what);
  std::fflush(stderr);
  std::_Exit(kFatalStatus);
}

// The context is built on a thread of its own with a large stack, as the shell's start-up
// asks, and waited for.
vorl::app::AppContext build_context_on_big_stack() {
  auto ctx = vorl::app::build_app_context_on_big_stack();
  if (!ctx) {
    std::string text = "cannot build the application context: " + ctx.error().text();
    fatal(text.c_str());
  }
  return std::move(*ctx);
}

}  // namespace

int main(int argc, char** argv) {
  if (auto hardened = vorl::disable_core_dumps(); !hardened)
    std::fprintf(stderr, "vorlcoin-wallet: %s\n", hardened.error().text().c_str());
  g_set_prgname(program_name().c_str());
  g_set_application_name("Vorlcoin-wallet");
  const vorl::app::AppContext ctx = build_context_on_big_stack();

  if (!gtk_init_check(&argc, &argv)) fatal("cannot open the display");
  // The icon of the installed desktop entry (packaging/icons), found in the hicolor theme.
  gtk_window_set_default_icon_name("org.vorlcoin.Wallet");
  // The user's network settings, before anything reaches the network.
  (void)vorl::settings::load();
  // Before the page exists: its first request (the price, at start-up) goes through the bridge,
  // which holds it until Tor is ready, and the web view must know the bridge's port.
  (void)vorl::tor::open_wallet_bridge();
  WebKitWebView* view = vorl::app::create_main_window(ctx);
  vorl::app::start_background_tasks(vorl::app::page_event_sink(view));
  gtk_main();

  // The window was closed: running tasks, tor and the bridge end with the process, and
  // nothing is saved, so no destructor needs to run.
  std::fflush(stdout);
  std::_Exit(0);
}
