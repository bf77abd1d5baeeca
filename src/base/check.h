// Written preconditions and invariants that a build checks, in three strengths.
//
// VORL_ASSERT(cond): checked in every build. A broken one stops the process at once (abort,
// after "<file>:<line>: <function>: check `<cond>' failed" on standard error): going on past
// a wrong size or a call out of order would read or write out of bounds or hash the wrong
// bytes, which is worse than a crash. For cheap checks at an interface (span sizes, the order
// of a job's stages), never in an inner loop.
//
// VORL_ASSUME(cond): the same in the checked builds (the sanitizer and fuzzing builds, any
// build without NDEBUG); elsewhere `cond` is not evaluated, so it must have no side effects.
// For what the code below also survives (it is documented what happens then) or for checks
// too costly for the released program.
//
// VORL_CHECK_NONFATAL(cond): inside a function returning Result<T> or Status, in every build.
// A broken one logs the same line and returns internal_error_text(...) as the function's
// error instead of crashing: for a fault in one command that leaves the rest of the wallet
// sound, so that the page shows an internal error and the user can go on.
#pragma once

#include <string>
#include <string_view>

#include "base/base_error.h"
#include "base/result.h"

namespace vorl {

// The beginning of every internal-error text the page shows.
inline constexpr std::string_view kInternalErrorPrefix = VORL_INTERNAL_ERROR_PREFIX;

// kInternalErrorPrefix + what.
[[nodiscard]] std::string internal_error_text(std::string_view what);

namespace detail {
[[noreturn]] void check_failed(const char* file, int line, const char* function, const char* cond) noexcept;
// Logs the failure and gives internal_error_text("vérification « <cond> » échouée (<file>:<line>)").
[[nodiscard]] std::unexpected<Error> nonfatal_check_failed(const char* file, int line, const char* function,
                                                           const char* cond);
}  // namespace detail

}  // namespace vorl

#define VORL_ASSERT(cond)                                                \
  do {                                                                   \
    if (!(cond)) [[unlikely]]                                            \
      ::vorl::detail::check_failed(__FILE__, __LINE__, __func__, #cond); \
  } while (false)

#ifdef NDEBUG
#define VORL_ASSUME(cond) static_cast<void>(sizeof(!(cond)))
#else
#define VORL_ASSUME(cond) VORL_ASSERT(cond)
#endif

#define VORL_CHECK_NONFATAL(cond)                                                        \
  do {                                                                                   \
    if (!(cond)) [[unlikely]]                                                            \
      return ::vorl::detail::nonfatal_check_failed(__FILE__, __LINE__, __func__, #cond); \
  } while (false)
