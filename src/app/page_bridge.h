// The bridge between the page and the command registry: calls come in through the
// reply-capable script message handler "ipc", answers and events go back on the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include "base/events.h"

namespace vorl::app {

// Registers the "ipc" handler on `view`'s content manager. Each message is one JSON text
// {"cmd": NAME, "args": {...}}; its answer is the JSON text {"ok":VALUE} or {"error":"TEXT"},
// always returned on the main thread. A message from a page that is not of the app's own
// origin is answered with an error and never dispatched. Call once, on the main thread.
void install_page_bridge(WebKitWebView* view);

// An EventSink that runs window.__vorlEmit(NAME, PAYLOAD) in `view`'s page. Safe to call
// from any thread; the page must be of the app's own origin, else the event is dropped.
// Keeps a reference to `view` for the life of the process.
[[nodiscard]] EventSink page_event_sink(WebKitWebView* view);

}  // namespace vorl::app
