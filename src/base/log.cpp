#include "base/log.h"

#include <cstdio>
#include <mutex>

namespace vorl {

void log_line(std::string_view line) {
  static std::mutex mu;
  std::lock_guard lock(mu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace vorl
