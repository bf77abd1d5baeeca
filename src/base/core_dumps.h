// The wallet's memory holds the unlocked key record, the phrase and the seed while it runs: no
// core file, no debugger attach by another process of the same user, may copy them out.
#pragma once

#include "base/result.h"

namespace vorl {

// Sets RLIMIT_CORE to 0 (soft and hard, so a child cannot raise it back) and marks the process
// not dumpable (prctl PR_SET_DUMPABLE 0: no core file, /proc/PID/mem and ptrace closed to other
// processes of the same user). Called first thing by every program that holds keys. Returns the
// failing call's error text; the caller goes on (a missing hardening is no reason to refuse to
// run), the text goes to the log.
[[nodiscard]] Status disable_core_dumps();

}  // namespace vorl
