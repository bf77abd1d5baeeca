/*
 * Starts the runtime before anything else, then shares one event sink among three reporters; the
 * network monitor comes last because it takes the sink by move.
 */
#include "app/setup.h"

#include "base/runtime.h"
#include "ledger/network_queries.h"
#include "node/network_monitor.h"
#include "node/node_reach.h"
#include "tor/tor_status.h"

namespace vorl::app {

void start_background_tasks(EventSink emit) {
  start_runtime();
  ledger::set_scan_progress_sink(emit);
  tor::set_tor_status_sink(emit);
  node::set_node_status_sink(emit);
  node::spawn_network_monitor(std::move(emit));
}

}  // namespace vorl::app
