/*
 * Pairs base error kinds with their texts, where each {} marks the place of a detail given when
 * the error is made.
 */
#include "base/base_error.h"

namespace vorl {

namespace {
constexpr ErrorText<BaseError> kTexts[] = {
    {BaseError::JsonUnreadable, "{}"},
    {BaseError::JsonSyntaxAt, "syntax error at {}"},
    {BaseError::JsonSyntax, "syntax error"},
    {BaseError::JsonTooDeep, "recursion limit exceeded at {}"},
    {BaseError::CoreLimitFailed, "setrlimit(RLIMIT_CORE): {}"},
    {BaseError::NotDumpableFailed, "prctl(PR_SET_DUMPABLE): {}"},
    {BaseError::CheckFailed, "❌ Erreur interne : vérification « {} » échouée ({})"},
};
}  // namespace

// Only the argument's type matters, to pick this overload; its value is ignored.
ErrorTable<BaseError> error_table(BaseError) { return {"base", kTexts}; }

}  // namespace vorl
