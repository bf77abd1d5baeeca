/*
 * Decides where each navigation of the web view may lead. on_decide_policy reads the target URI
 * and settles the decision at once: app pages load in place, everything else is refused, and web
 * links are passed to open_in_browser.
 */
#include "app/link_policy.h"

#include "app/app_origin.h"

namespace vorl::app {
namespace {

void open_in_browser(WebKitWebView* view, const char* uri) {
  // For a view outside any window GTK returns the topmost widget itself, hence the window check
  // before the cast; a null parent is allowed.
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, uri, GDK_CURRENT_TIME,
                              &error)) {
    g_printerr("Impossible d'ouvrir le lien dans le navigateur : %s\n", error != nullptr ? error->message : "");
    g_clear_error(&error);
  }
}

// TRUE tells WebKit the decision has been settled here, so every path returning it must first call
// use or ignore.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;  // responses: WebKit's default handling
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri == nullptr) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // An app page asked for in a new window does not match: it is refused below and, not being a web
  // URI, opens nowhere.
  if (is_app_uri(uri) && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (is_web_uri(uri)) open_in_browser(view, uri);
  return TRUE;
}

// The one window is the only window: a request for another creates nothing.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

// Connect before the first load, since navigations decided earlier do not pass through these
// handlers.
void install_link_policy(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace vorl::app
