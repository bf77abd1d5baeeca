// The outcome of every command and of every fallible step below it: a value, or an Error (a
// kind, and the French text that the page shows unchanged). Like any value type it is safe to
// move between threads; it is not synchronised.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace vorl {

// Members of records keep their declaration order when written.
using Json = nlohmann::ordered_json;

template <class T>
using Result = std::expected<T, Error>;

// Result<void> reads better as Status where only success matters.
using Status = std::expected<void, Error>;

// Builds the error side of any Result: `return fail(LedgerError::UnreadableHeight);`, or
// `return fail(std::move(r.error()));` to pass a lower layer's error on, kind and text.
[[nodiscard]] inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

// A kind whose table text has "{}" to fill: `return fail(TransferError::InsufficientFunds, needed, free);`.
template <class E, class... Parts>
  requires std::is_error_code_enum_v<E> && (sizeof...(Parts) > 0)
[[nodiscard]] std::unexpected<Error> fail(E kind, const Parts&... parts) {
  return std::unexpected<Error>(make_error(kind, parts...));
}

}  // namespace vorl
