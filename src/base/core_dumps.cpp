/*
 * Applies two process-wide limits in order; the first failure ends the call, with errno turned
 * into text before another call can change it.
 */
#include "base/core_dumps.h"
#include "base/base_error.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vorl {

Status disable_core_dumps() {
  const rlimit none{0, 0};
  if (::setrlimit(RLIMIT_CORE, &none) != 0) return fail(BaseError::CoreLimitFailed, std::strerror(errno));
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return fail(BaseError::NotDumpableFailed, std::strerror(errno));
  return {};
}

}  // namespace vorl
