// Explanations of JSON reading failures, worded the same way everywhere they reach the page
// ("invalid type: string \"a\", expected u64", "missing field `keys`", parser errors).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vorl::json_reader {

// How a JSON value is named in an explanation: `string "abc"`, `integer `-1``,
// `floating point `2.5``, `boolean `true``, `null`, `map`, `sequence`.
[[nodiscard]] std::string describe(const nlohmann::json& value);
[[nodiscard]] std::string describe(const nlohmann::ordered_json& value);

// "invalid type: <describe(value)>, expected <expected>"
[[nodiscard]] std::string invalid_type(const nlohmann::json& value, const std::string& expected);
[[nodiscard]] std::string invalid_type(const nlohmann::ordered_json& value, const std::string& expected);

// "invalid value: <describe(value)>, expected <expected>"
[[nodiscard]] std::string invalid_value(const nlohmann::json& value, const std::string& expected);

// A parser exception's message without nlohmann's "[json.exception...] " prefix.
[[nodiscard]] std::string parse_error_text(const nlohmann::json::exception& e);

}  // namespace vorl::json_reader
