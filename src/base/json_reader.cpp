#include "base/json_reader.h"
#include "base/base_error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace vorl::json_reader {
namespace {

// Tries 1 to 17 significant digits and stops at the first text that reads back as the same double;
// 17 suffice for any finite one. 0.1 stops at one digit, giving "0.1".
std::string shortest(double d) {
  char buf[64];
  for (int prec = 1; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, d);
    if (std::strtod(buf, nullptr) == d) break;
  }
  std::string s = buf;
  // 2.0 prints as "2", so ".0" keeps it apart from an integer; the "n" leaves "inf" and "nan"
  // alone.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

template <class J>
std::string describe_any(const J& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (v.template get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::string: {
      const auto& text = v.template get_ref<const std::string&>();
      if (text.size() > kMaxQuotedChars) return "string of " + std::to_string(text.size()) + " bytes";
      return "string " + J(text).dump(-1, ' ', false, J::error_handler_t::replace);
    }
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.template get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_integer:
      return "integer `" + std::to_string(v.template get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + shortest(v.template get<double>()) + "`";
    case nlohmann::json::value_t::object: return "map";
    case nlohmann::json::value_t::array: return "sequence";
    default: return "value";
  }
}

// 1-based line and column of the byte at `offset` (0-based), counted in bytes.
std::string position(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Where the first array or object opening beyond kMaxDepth levels is, if any. Strings are
// skipped with their escapes; a text that is not JSON at all is left to the parser.
std::optional<std::size_t> too_deep_at(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        // Depth 128 passes; the 129th nested opening is the one reported.
        if (++depth > kMaxDepth) return i;
        break;
      case ']':
      case '}': --depth; break;
      default: break;
    }
  }
  return std::nullopt;
}

template <class J>
Result<J> parse_any(std::string_view text, Errors errors) {
  if (auto deep = check_depth(text); !deep) return fail(std::move(deep.error()));
  try {
    return J::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    if (errors == Errors::Full) return fail(BaseError::JsonUnreadable, parse_error_text(e));
    // e.byte counts from 1 and names the last byte read.
    return fail(BaseError::JsonSyntaxAt, position(text, e.byte == 0 ? 0 : e.byte - 1));
  } catch (const nlohmann::json::exception& e) {
    if (errors == Errors::Full) return fail(BaseError::JsonUnreadable, parse_error_text(e));
    return fail(BaseError::JsonSyntax);
  }
}

}  // namespace

Status check_depth(std::string_view text) {
  if (auto at = too_deep_at(text)) return fail(BaseError::JsonTooDeep, position(text, *at));
  return {};
}

Result<nlohmann::json> parse(std::string_view text, Errors errors) { return parse_any<nlohmann::json>(text, errors); }

Result<nlohmann::ordered_json> parse_ordered(std::string_view text, Errors errors) {
  return parse_any<nlohmann::ordered_json>(text, errors);
}

std::string describe(const nlohmann::json& value) { return describe_any(value); }
std::string describe(const nlohmann::ordered_json& value) { return describe_any(value); }

std::string invalid_type(const nlohmann::json& value, const std::string& expected) {
  return "invalid type: " + describe(value) + ", expected " + expected;
}
std::string invalid_type(const nlohmann::ordered_json& value, const std::string& expected) {
  return "invalid type: " + describe(value) + ", expected " + expected;
}

std::string invalid_value(const nlohmann::json& value, const std::string& expected) {
  return "invalid value: " + describe(value) + ", expected " + expected;
}

std::string parse_error_text(const nlohmann::json::exception& e) {
  std::string s = e.what();
  if (!s.empty() && s[0] == '[') {
    auto close = s.find("] ");
    if (close != std::string::npos) s = s.substr(close + 2);
  }
  return s;
}

}  // namespace vorl::json_reader
