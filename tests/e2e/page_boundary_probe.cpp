// page_boundary_probe: the wallet's own window (the same window code, embedded page, link
// policy and command bridge) driven from inside, to see where its page may go and who may call
// its commands. Run by page_boundary_test.sh under Xvfb; prints one JSON report and exits 0,
// or exits 1 when the page never loads.
//
// Once the app's page has loaded it tries, one after the other:
//   1. the page sends the window to a web address by script (location.href);
//   2. the page opens a new window (window.open);
//   3. the page follows an ordinary link and a link with target="_blank";
//   4. the program itself loads a web address into the view;
//   5. with the link policy taken off (as if a navigation had slipped past it), a page of
//      another origin calls a command through the bridge; then, as the control that the
//      bridge answers at all, the same page under the app's own origin calls it.
// The report lists every load the view started, the view's address at the end, the windows
// that exist, and the bridge's two answers. Where the desktop's browser was asked to open a
// link is seen by the test through the browser it installs.

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_context.h"
#include "app/window.h"
#include "tor/socks_bridge.h"

namespace {

struct Probe {
  WebKitWebView* view = nullptr;
  std::vector<std::string> loads_started;
  bool app_loaded = false;
  int waited = 0;           // half-seconds spent waiting for the app's page
  int step = 0;             // the attempt under way, once it has loaded
  bool calling_as_app = false;
  std::string foreign_answer;
  std::string app_answer;
};

// The page that asks the bridge for a command and leaves the answer in its title.
constexpr const char* kCallingPage =
    "<!doctype html><title>…</title><script>"
    "window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({cmd:'vault_exists',args:{}}))"
    ".then(r => { document.title = 'R:' + r; }, e => { document.title = 'E:' + e; });"
    "</script>";

void run_script(Probe* p, const char* script) {
  webkit_web_view_evaluate_javascript(p->view, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* p = static_cast<Probe*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_STARTED) p->loads_started.emplace_back(uri != nullptr ? uri : "");
  if (event == WEBKIT_LOAD_FINISHED && uri != nullptr && std::string(uri).starts_with("vorl://app/"))
    p->app_loaded = true;
}

void on_title(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* p = static_cast<Probe*>(data);
  const char* title = webkit_web_view_get_title(view);
  if (title == nullptr) return;
  const std::string t = title;
  if (!(t.starts_with("R:") || t.starts_with("E:"))) return;
  (p->calling_as_app ? p->app_answer : p->foreign_answer) = t;
}

void report(Probe* p) {
  nlohmann::json windows = nlohmann::json::array();
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l != nullptr; l = l->next) {
    // GTK keeps hidden and popup windows of its own (menus, tooltips): only shown toplevels count.
    if (gtk_window_get_window_type(GTK_WINDOW(l->data)) != GTK_WINDOW_TOPLEVEL ||
        !gtk_widget_get_visible(GTK_WIDGET(l->data)))
      continue;
    const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
    windows.push_back(title != nullptr ? title : "");
  }
  g_list_free(tops);
  const char* uri = webkit_web_view_get_uri(p->view);
  const nlohmann::json out = {{"loads_started", p->loads_started},
                              {"uri", uri != nullptr ? uri : ""},
                              {"windows", windows},
                              {"foreign_answer", p->foreign_answer},
                              {"app_answer", p->app_answer}};
  std::printf("%s\n", out.dump().c_str());
  std::fflush(stdout);
}

// One step every half second once the page has loaded: each attempt has had time to reach the
// policy (and the browser) before the next starts.
gboolean next_step(gpointer data) {
  auto* p = static_cast<Probe*>(data);
  if (!p->app_loaded) {
    if (++p->waited > 120) {
      std::fprintf(stderr, "page_boundary_probe: the app's page never loaded\n");
      std::_Exit(1);
    }
    return G_SOURCE_CONTINUE;
  }
  switch (++p->step) {
    case 1: run_script(p, "location.href = 'https://vorl-away.test/by-script';"); break;
    case 2: run_script(p, "window.open('https://vorl-popup.test/new-window');"); break;
    case 3:
      run_script(p,
                 "{const a = document.createElement('a'); a.href = 'https://vorl-link.test/plain';"
                 " document.body.append(a); a.click();}");
      break;
    case 4:
      run_script(p,
                 "{const a = document.createElement('a'); a.href = 'https://vorl-link.test/blank';"
                 " a.target = '_blank'; document.body.append(a); a.click();}");
      break;
    case 5: webkit_web_view_load_uri(p->view, "https://vorl-load.test/by-program"); break;
    case 6:
      // A navigation that slipped past the policy: the bridge's own check is all that is left.
      // The policy's handlers are the view's only ones connected without data (the probe's
      // own carry the probe).
      if (g_signal_handlers_disconnect_matched(p->view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, nullptr) == 0) {
        std::fprintf(stderr, "page_boundary_probe: no link policy to take off\n");
        std::_Exit(1);
      }
      webkit_web_view_load_html(p->view, kCallingPage, "https://vorl-foreign.test/page.html");
      break;
    case 10:
      p->calling_as_app = true;
      webkit_web_view_load_html(p->view, kCallingPage, "vorl://app/probe.html");
      break;
    case 14:
      report(p);
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    default: break;  // time for the call under way to be answered
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  // The asset table is decoded on a large stack, as the wallet does.
  const auto ctx = vorl::app::build_app_context_on_big_stack();
  if (!ctx) {
    std::fprintf(stderr, "page_boundary_probe: no application context\n");
    return 1;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "page_boundary_probe: no display\n");
    return 1;
  }
  (void)vorl::tor::open_wallet_bridge();
  Probe probe;
  probe.view = vorl::app::create_main_window(*ctx);
  g_signal_connect(probe.view, "load-changed", G_CALLBACK(on_load_changed), &probe);
  g_signal_connect(probe.view, "notify::title", G_CALLBACK(on_title), &probe);
  g_timeout_add(500, next_step, &probe);
  gtk_main();
  std::fflush(stdout);
  std::_Exit(0);
}
