// Explanations of JSON reading failures, worded the same way everywhere they reach the page
// ("invalid type: string \"a\", expected u64", "missing field `keys`", parser errors).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace vorl::json_reader {

// Deepest nesting of arrays and objects accepted in a JSON text from outside the process (the
// node, Esplora, the page, the command line, the vault). No text the wallet exchanges nests
// beyond a handful of levels, while copying, comparing and writing JSON values recurse once
// per level: a bound far below what a thread's stack survives keeps a hostile text from
// ending the process. The same bound as the ledger reader's.
inline constexpr int kMaxDepth = 128;

// Strings no longer than this are quoted whole in explanations; longer ones are described by
// their length only, so that no secret (a seed, a key, a phrase) handed over in the wrong
// place comes back in an error text.
inline constexpr std::size_t kMaxQuotedChars = 12;

// How a syntax error is explained: the parser's full message, or only where it is, for texts
// that may hold secrets (the parser's message quotes the last characters it read).
enum class Errors { Full, PositionOnly };

// "recursion limit exceeded at line L, column C" when `text` opens an array or object deeper
// than kMaxDepth (strings skipped), found by a scan before anything is built. For readers that
// must parse with a callback of their own; parse() and parse_ordered() check it themselves.
[[nodiscard]] Status check_depth(std::string_view text);

// Parses `text` as exactly one JSON value. Before anything is built, a text nesting deeper
// than kMaxDepth is refused with "recursion limit exceeded at line L, column C". A syntax
// error gives parse_error_text() (Errors::Full) or "syntax error at line L, column C"
// (Errors::PositionOnly). Every JSON text from outside is read through one of these.
[[nodiscard]] Result<nlohmann::json> parse(std::string_view text, Errors errors = Errors::Full);
[[nodiscard]] Result<nlohmann::ordered_json> parse_ordered(std::string_view text, Errors errors = Errors::Full);

// How a JSON value is named in an explanation: `string "abc"` (a string longer than
// kMaxQuotedChars: `string of 64 bytes`), `integer `-1``, `floating point `2.5``,
// `boolean `true``, `null`, `map`, `sequence`.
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
