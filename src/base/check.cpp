#include "base/check.h"

#include <cstdio>
#include <cstdlib>

#include "base/base_error.h"
#include "base/log.h"

namespace vorl {

std::string internal_error_text(std::string_view what) {
  std::string text(kInternalErrorPrefix);
  text += what;
  return text;
}

namespace detail {
namespace {

// The file's name from its source folder on, whatever folder the build ran in.
const char* from_source_folder(const char* file) noexcept {
  const std::string_view f(file);
  const std::size_t at = f.rfind("src/");
  return at == std::string_view::npos ? file : file + at;
}

}  // namespace

void check_failed(const char* file, int line, const char* function, const char* cond) noexcept {
  // No allocation and no lock: the process may be in any state.
  std::fprintf(stderr, "%s:%d: %s: check `%s' failed\n", from_source_folder(file), line, function, cond);
  std::fflush(stderr);
  std::abort();
}

std::unexpected<Error> nonfatal_check_failed(const char* file, int line, const char* function, const char* cond) {
  std::string where = std::string(from_source_folder(file)) + ":" + std::to_string(line);
  log_line(where + ": " + function + ": check `" + cond + "' failed");
  return fail(BaseError::CheckFailed, cond, where);
}

}  // namespace detail
}  // namespace vorl
