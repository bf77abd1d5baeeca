/*
 * Turns the page's JSON object into typed values, driven by a command's list of specs. decode_args
 * walks the list and hands each member to read_one, which picks the reader for the declared type
 * and returns the matching variant alternative. The accessors of Args later rely on that match.
 * The first failure ends the walk, and its reason is wrapped with the key and the command name.
 */
#include "app/args.h"

#include <cmath>

#include "app/app_error.h"
#include "base/json_reader.h"

namespace vorl::app {
namespace {

using nlohmann::json;

Result<Args::Value> read_u64(const json& v) {
  if (v.is_number_unsigned()) return Args::Value(v.get<std::uint64_t>());
  // A value built in code may hold a positive integer as signed.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return Args::Value(static_cast<std::uint64_t>(v.get<std::int64_t>()));
  // A negative integer has the right type but a value out of range. A float such as 1.0 is not an
  // integer to the JSON library and falls through to the type error below.
  if (v.is_number_integer()) return fail(json_reader::invalid_value(v, "u64"));
  return fail(json_reader::invalid_type(v, "u64"));
}

Result<Args::Value> read_one(const json& v, ArgType type) {
  switch (type) {
    case ArgType::String:
      if (!v.is_string()) return fail(json_reader::invalid_type(v, "a string"));
      return Args::Value(v.get<std::string>());
    case ArgType::Number:
      if (!v.is_number()) return fail(json_reader::invalid_type(v, "f64"));
      return Args::Value(v.get<double>());
    case ArgType::U64: return read_u64(v);
    case ArgType::U32: {
      // is_number_integer also holds for unsigned values. One above 2^63-1 turns negative in the
      // signed read, so it skips this branch and gets the invalid value error below.
      if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
        std::uint64_t x = v.get<std::uint64_t>();
        // 4294967296 passes the sign test and is refused here; without this check the cast below
        // would cut it to 0.
        if (x > 0xFFFFFFFFull) return fail(json_reader::invalid_value(v, "u32"));
        return Args::Value(static_cast<std::uint32_t>(x));
      }
      if (v.is_number_integer()) return fail(json_reader::invalid_value(v, "u32"));
      return fail(json_reader::invalid_type(v, "u32"));
    }
    case ArgType::OptString:
      if (v.is_null()) return Args::Value(std::optional<std::string>());
      if (!v.is_string()) return fail(json_reader::invalid_type(v, "a string"));
      return Args::Value(std::optional<std::string>(v.get<std::string>()));
    case ArgType::OptU64: {
      if (v.is_null()) return Args::Value(std::optional<std::uint64_t>());
      auto r = read_u64(v);
      if (!r) return fail(r.error());
      // The value is wrapped again because opt_u64 looks for the optional alternative, and a bare
      // uint64 would not match it.
      return Args::Value(std::optional<std::uint64_t>(std::get<std::uint64_t>(*r)));
    }
    case ArgType::Keys: {
      auto k = vault::wallet_keys_from_json(v);
      if (!k) return fail(k.error());
      return Args::Value(std::move(*k));
    }
    case ArgType::Swaps: {
      // The one reader of swap records, the node's list's own.
      auto list = swap::read_swap_contracts(v.dump());
      if (!list) return fail(list.error());
      return Args::Value(std::move(*list));
    }
  }
  // Reached only when type holds none of the listed enumerators.
  return fail(AppError::UnknownArgType);
}

}  // namespace

Result<Args> decode_args(std::string_view command, const std::vector<ArgSpec>& specs, const json& object) {
  Args args;
  const bool is_object = object.is_object();
  for (const auto& spec : specs) {
    const std::string key = spec.key;
    auto invalid = [&](const std::string& why) { return fail(AppError::InvalidArgs, key, command, why); };
    // Checked inside the loop, so a command with no specs accepts a value that is not an object,
    // null included.
    if (!is_object) return invalid(json_reader::invalid_type(object, "a map"));
    auto it = object.find(key);
    if (it == object.end()) {
      if (spec.type == ArgType::OptString) {
        // An empty optional is stored rather than the key left out, since Args::get treats an
        // absent key as a programming error.
        args.set(key, std::optional<std::string>());
        continue;
      }
      if (spec.type == ArgType::OptU64) {
        args.set(key, std::optional<std::uint64_t>());
        continue;
      }
      return invalid("command " + std::string(command) + " missing required key " + key);
    }
    auto value = read_one(*it, spec.type);
    if (!value) return invalid(value.error().text());
    args.set(key, std::move(*value));
  }
  return args;
}

std::string_view arg_type_name(ArgType type) {
  switch (type) {
    case ArgType::String: return "String";
    case ArgType::Number: return "Number";
    case ArgType::U64: return "U64";
    case ArgType::U32: return "U32";
    case ArgType::OptString: return "OptString";
    case ArgType::OptU64: return "OptU64";
    case ArgType::Keys: return "Keys";
    case ArgType::Swaps: return "Swaps";
  }
  return "?";
}

}  // namespace vorl::app
