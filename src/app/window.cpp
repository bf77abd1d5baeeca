#include "app/window.h"

#include "app/asset_scheme.h"
#include "app/development_price.h"
#include "app/link_policy.h"
#include "app/page_bridge.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/config.h"
#include "tor/socks_bridge.h"

namespace vorl::app {
namespace {

// The page cannot go on without its web process: the shell has failed.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  std::fprintf(stderr, "vorlcoin-wallet: the web view's process ended (%s)\n",
               reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crash");
  std::fflush(stderr);
  std::_Exit(101);
}

// The page's own requests (the price feed) go into Tor like every other byte of the wallet:
// through the wallet's bridge, host names resolved at the far end, never by the local resolver.
void route_through_tor(WebKitWebContext* context) {
  // With the bridge's credentials: the bridge serves no one else.
  const auto& credentials = tor::wallet_bridge_credentials();
  const std::string proxy = "socks5://" + credentials.user + ":" + credentials.password +
                            "@127.0.0.1:" + std::to_string(tor::wallet_bridge_port());
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
  webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                         WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);
}

// The development build reads its BTC/USD price from the development network's stand-in for
// the price host, which holds a certificate of its own: trusted for that host, in that build
// only (the production wallet never trusts it).
void trust_development_price(WebKitWebContext* context) {
  if (!config::development_network()) return;
  GError* error = nullptr;
  GTlsCertificate* cert = g_tls_certificate_new_from_pem(kDevelopmentPriceCertificate, -1, &error);
  if (cert == nullptr) {
    std::fprintf(stderr, "vorlcoin-wallet: development price certificate unreadable: %s\n", error->message);
    g_error_free(error);
    return;
  }
  webkit_web_context_allow_tls_certificate_for_host(context, cert, kDevelopmentPriceHost);
  g_object_unref(cert);
}

}  // namespace

WebKitWebView* create_main_window(const AppContext& ctx) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kWindowTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), kWindowWidth, kWindowHeight);
  GdkGeometry hints{};
  hints.min_width = kWindowMinWidth;
  hints.min_height = kWindowMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitWebContext* context = webkit_web_context_get_default();
  register_asset_scheme(context);
  route_through_tor(context);
  trust_development_price(context);

  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  install_link_policy(view);
  install_page_bridge(view);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  webkit_web_view_load_uri(view, ctx.entry_uri.c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return view;
}

}  // namespace vorl::app
