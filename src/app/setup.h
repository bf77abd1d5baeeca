// The shell's setup hook: what starts once the window exists, before the event loop.
#pragma once

#include "base/events.h"

namespace vorl::app {

// Starts the runtime's threads and the background tasks that live as long as the process
// (the network monitor), handing them `emit` to reach the page. Returns at once.
void start_background_tasks(EventSink emit);

}  // namespace vorl::app
