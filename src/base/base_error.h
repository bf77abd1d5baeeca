// The errors of base (JSON reading, process hardening, checks that fail without a crash), and
// the text of each.
#pragma once

#include "base/error.h"

namespace vorl {

enum class BaseError {
  JsonUnreadable = 1,   // {}: the parser's own explanation (json_reader::Errors::Full)
  JsonSyntaxAt,         // {}: where
  JsonSyntax,
  JsonTooDeep,          // {}: where
  CoreLimitFailed,      // {}: the system's text
  NotDumpableFailed,    // {}: the system's text
  CheckFailed,          // {}: the condition, {}: file:line
};

[[nodiscard]] ErrorTable<BaseError> error_table(BaseError);
inline std::error_code make_error_code(BaseError e) { return error_code_of(e); }

}  // namespace vorl

VORL_ERROR_ENUM(vorl::BaseError);
