#include "app/page_bridge.h"

#include <cstring>
#include <memory>
#include <string>

#include "app/app_error.h"
#include "app/app_origin.h"
#include "app/page_call.h"
#include "app/registry.h"
#include "crypto/wipe.h"

namespace vorl::app {
namespace {

// One pending answer, carried from whichever thread finished the command to the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string text;
};

gboolean deliver(gpointer data) {
  std::unique_ptr<PendingReply> p(static_cast<PendingReply*>(data));
  JSCValue* value = jsc_value_new_string(p->context, p->text.c_str());
  webkit_script_message_reply_return_value(p->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(p->reply);
  g_object_unref(p->context);
  return G_SOURCE_REMOVE;
}

// Queues `text` as the answer. Takes over one reference to `reply` and to `context`, which are
// released on the main thread: the last reference to either must never drop on a runtime thread.
void send(WebKitScriptMessageReply* reply, JSCContext* context, std::string text) {
  // Always queued to the main loop: g_main_context_invoke would run it on the calling thread
  // whenever the loop is not iterating at that moment (start-up), and WebKit is main-thread only.
  g_idle_add_full(G_PRIORITY_DEFAULT, deliver, new PendingReply{reply, context, std::move(text)}, nullptr);
}

// Main thread only.
void answer_now(WebKitScriptMessageReply* reply, JSCContext* context, const Result<Json>& result) {
  send(webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context)), reply_text(result));
}

std::string message_text(JSCValue* value) {
  char* raw = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  std::string text = raw != nullptr ? raw : "";
  if (raw != nullptr) {
    // The call may carry the password, the phrase or the seed, and GLib frees without wiping.
    crypto::secure_wipe(raw, std::strlen(raw));
    g_free(raw);
  }
  return text;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  JSCContext* context = jsc_value_get_context(value);
  // Navigation never leaves the app's origin, and this check holds even if it did: only the
  // wallet's own page may unlock the vault or spend.
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || !is_app_uri(uri)) {
    answer_now(reply, context, fail(AppError::ForeignPage));
    return TRUE;
  }
  std::string text = message_text(value);
  auto call = parse_page_call(text);
  crypto::secure_wipe(text);
  if (!call) {
    answer_now(reply, context, fail(call.error()));
    return TRUE;
  }
  WebKitScriptMessageReply* held = webkit_script_message_reply_ref(reply);
  JSCContext* held_context = JSC_CONTEXT(g_object_ref(context));
  // The registry answers exactly once, possibly from a runtime thread: the references travel
  // with the answer back to the main thread.
  dispatch(call->cmd, call->args,
           [held, held_context](Result<Json> result) { send(held, held_context, reply_text(result)); });
  return TRUE;
}

struct PendingEvent {
  WebKitWebView* view;
  std::string script;
};

gboolean run_event(gpointer data) {
  std::unique_ptr<PendingEvent> e(static_cast<PendingEvent*>(data));
  const char* uri = webkit_web_view_get_uri(e->view);
  if (uri != nullptr && is_app_uri(uri))
    webkit_web_view_evaluate_javascript(e->view, e->script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace

void install_page_bridge(WebKitWebView* view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(manager, "script-message-with-reply-received::ipc", G_CALLBACK(on_message), view);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "ipc", nullptr);
}

EventSink page_event_sink(WebKitWebView* view) {
  g_object_ref(view);
  return [view](std::string_view name, const Json& payload) {
    // ASCII-only JSON is a valid JavaScript expression whatever the payload holds.
    const auto dump = [](const Json& j) { return j.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace); };
    std::string script =
        "window.__vorlEmit && window.__vorlEmit(" + dump(Json(std::string(name))) + "," + dump(payload) + ");";
    g_idle_add_full(G_PRIORITY_DEFAULT, run_event, new PendingEvent{view, std::move(script)}, nullptr);
  };
}

}  // namespace vorl::app
