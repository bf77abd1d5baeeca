// price_window_probe: the wallet's own window (same window code, embedded page, web-view proxy
// and SOCKS5 bridge) with the Tor network replaced by the Tor stand-in, which joins the price
// host's port 443 to a local TLS server (the test's). Run by price_window_test.sh under Xvfb.
//   price_window_probe TLS_PORT CERT_PEM
// The certificate is trusted for the price host only, as the real host's would be. Once the
// app's page has loaded, the probe asks the page to fetch the price URL it was built with
// (the page's own start-up request has gone by then) and prints one JSON report: what the
// page read, and every target the Tor stand-in was asked for. Exits 1 when the page never
// loads, 77 when the page was built with a price host that is not HTTPS.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_context.h"
#include "app/window.h"
#include "base/config.h"
#include "base/runtime.h"
#include "fakes/fake_socks.h"
#include "tor/socks_bridge.h"

namespace {

struct Probe {
  WebKitWebView* view = nullptr;
  vorl::fake::FakeSocks* tor = nullptr;
  std::string price_url;
  bool app_loaded = false;
  bool asked = false;
  int waited = 0;  // half-seconds
  std::string answer;
};

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* p = static_cast<Probe*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_FINISHED && uri != nullptr && std::string(uri).starts_with("vorl://app/"))
    p->app_loaded = true;
}

void on_title(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* p = static_cast<Probe*>(data);
  const char* title = webkit_web_view_get_title(view);
  if (title == nullptr) return;
  const std::string t = title;
  if (t.starts_with("P:") || t.starts_with("E:")) p->answer = t;
}

void report(Probe* p) {
  const nlohmann::json out = {{"page_read", p->answer}, {"tor_connects", p->tor->connects()}};
  std::printf("%s\n", out.dump().c_str());
  std::fflush(stdout);
}

gboolean next_step(gpointer data) {
  auto* p = static_cast<Probe*>(data);
  if (++p->waited > 120) {
    std::fprintf(stderr, "price_window_probe: %s\n",
                 p->app_loaded ? "no answer to the fetch" : "the page never loaded");
    report(p);
    std::_Exit(1);
  }
  if (!p->app_loaded) return G_SOURCE_CONTINUE;
  if (!p->asked) {
    p->asked = true;
    // The page's own fetch, with the page's own options, from the page's origin and policy.
    const std::string script = "fetch(" + nlohmann::json(p->price_url).dump() +
                               ", {cache: 'no-store', credentials: 'omit', referrerPolicy: 'no-referrer'})"
                               ".then(r => r.json()).then(j => { document.title = 'P:' + j.price; },"
                               " e => { document.title = 'E:' + e; });";
    webkit_web_view_evaluate_javascript(p->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    return G_SOURCE_CONTINUE;
  }
  if (p->answer.empty()) return G_SOURCE_CONTINUE;
  report(p);
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: price_window_probe TLS_PORT CERT_PEM\n");
    return 2;
  }
  const int tls_port = std::atoi(argv[1]);
  std::string host = VORL_PRICE_HOST_BUILT;
  if (host.starts_with("http://")) return 77;
  if (host.starts_with("https://")) host = host.substr(8);
  while (!host.empty() && host.back() == '/') host.pop_back();
  if (host.empty() || host.find_first_of(":/") != std::string::npos || tls_port <= 0 || tls_port > 65535) return 77;

  const auto ctx = vorl::app::build_app_context_on_big_stack();
  if (!ctx) {
    std::fprintf(stderr, "price_window_probe: no application context\n");
    return 1;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "price_window_probe: no display\n");
    return 1;
  }
  GError* error = nullptr;
  GTlsCertificate* cert = g_tls_certificate_new_from_file(argv[2], &error);
  if (cert == nullptr) {
    std::fprintf(stderr, "price_window_probe: %s\n", error->message);
    return 1;
  }
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_context_get_default(), cert, host.c_str());

  vorl::fake::FakeSocks tor;
  tor.map(host, 443, static_cast<std::uint16_t>(tls_port));
  vorl::config::set_tor_socks(vorl::config::SocksEndpoint{"127.0.0.1", tor.port()});
  vorl::start_runtime();
  (void)vorl::tor::open_wallet_bridge();

  Probe probe;
  probe.tor = &tor;
  probe.price_url = "https://" + host + "/api/v3/ticker/price?symbol=BTCUSDT";
  probe.view = vorl::app::create_main_window(*ctx);
  g_signal_connect(probe.view, "load-changed", G_CALLBACK(on_load_changed), &probe);
  g_signal_connect(probe.view, "notify::title", G_CALLBACK(on_title), &probe);
  g_timeout_add(500, next_step, &probe);
  gtk_main();
  std::fflush(stdout);
  std::_Exit(0);
}
