#include "base/json_reader.h"

#include <cmath>
#include <cstdio>

namespace vorl::json_reader {
namespace {

std::string shortest(double d) {
  char buf[64];
  for (int prec = 1; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, d);
    if (std::strtod(buf, nullptr) == d) break;
  }
  std::string s = buf;
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

template <class J>
std::string describe_any(const J& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (v.template get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::string: return "string " + J(v.template get<std::string>()).dump();
    case nlohmann::json::value_t::number_unsigned: return "integer `" + std::to_string(v.template get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_integer: return "integer `" + std::to_string(v.template get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + shortest(v.template get<double>()) + "`";
    case nlohmann::json::value_t::object: return "map";
    case nlohmann::json::value_t::array: return "sequence";
    default: return "value";
  }
}

}  // namespace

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
