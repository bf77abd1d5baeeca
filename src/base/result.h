// The outcome of every command and of every fallible step below it: a value, or the French
// error text that the page shows unchanged. Like any value type it is safe to move between
// threads; it is not synchronised.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace vorl {

// Members of records keep their declaration order when written.
using Json = nlohmann::ordered_json;

template <class T>
using Result = std::expected<T, std::string>;

// Result<void> reads better as Status where only success matters.
using Status = std::expected<void, std::string>;

// Builds the error side of any Result: `return fail("Phrase invalide");`
[[nodiscard]] inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

}  // namespace vorl
