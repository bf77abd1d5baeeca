#include "app/setup.h"

#include "base/runtime.h"

namespace vorl::app {

void start_background_tasks(EventSink emit) {
  start_runtime();
  // The network monitor plugs in here: it polls the node and emits "network-update".
  (void)emit;
}

}  // namespace vorl::app
