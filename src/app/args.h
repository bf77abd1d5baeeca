// Reading a command's declared arguments from the page's JSON object.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/check.h"
#include "base/result.h"
#include "swap/order_records.h"
#include "vault/wallet_keys.h"

namespace vorl::app {

enum class ArgType {
  String,       // a JSON string
  Number,       // any JSON number, read as a 64-bit float
  U64,          // a JSON integer 0..2^64-1
  U32,          // a JSON integer 0..4,294,967,295
  OptString,    // string, null or missing
  OptU64,       // unsigned integer, null or missing
  Keys,         // a WalletKeys object
  Swaps,        // a list of SwapContract records, read as strictly as the node's list
};

struct ArgSpec {
  const char* key;  // camelCase member name
  ArgType type;
};

// The decoded arguments of one call. Accessors must name a declared argument of the matching
// type: a programming error otherwise, which stops a checked build at the call (VORL_ASSUME) and
// throws in the released program (the registry answers it with an internal error).
class Args {
 public:
  using Value = std::variant<std::string, double, std::uint64_t, std::uint32_t, std::optional<std::string>,
                             std::optional<std::uint64_t>, vault::WalletKeys, std::vector<swap::SwapContract>>;

  void set(std::string key, Value v) { values_.insert_or_assign(std::move(key), std::move(v)); }
  [[nodiscard]] const std::string& str(std::string_view key) const { return get<std::string>(key); }
  [[nodiscard]] double num(std::string_view key) const { return get<double>(key); }
  [[nodiscard]] std::uint64_t u64(std::string_view key) const { return get<std::uint64_t>(key); }
  [[nodiscard]] std::uint32_t u32(std::string_view key) const { return get<std::uint32_t>(key); }
  [[nodiscard]] const std::optional<std::string>& opt_str(std::string_view key) const {
    return get<std::optional<std::string>>(key);
  }
  [[nodiscard]] const std::optional<std::uint64_t>& opt_u64(std::string_view key) const {
    return get<std::optional<std::uint64_t>>(key);
  }
  [[nodiscard]] const vault::WalletKeys& keys(std::string_view key) const { return get<vault::WalletKeys>(key); }
  [[nodiscard]] const std::vector<swap::SwapContract>& swaps(std::string_view key) const {
    return get<std::vector<swap::SwapContract>>(key);
  }

 private:
  template <class T>
  const T& get(std::string_view key) const {
    VORL_ASSUME(holds<T>(key));
    return std::get<T>(values_.at(std::string(key)));
  }
  template <class T>
  [[nodiscard]] bool holds(std::string_view key) const {
    const auto it = values_.find(std::string(key));
    return it != values_.end() && std::holds_alternative<T>(it->second);
  }
  std::map<std::string, Value> values_;
};

// The type's name as written above ("String", "OptU64", ...): the registry's table as tools and
// the page's contract test read it.
[[nodiscard]] std::string_view arg_type_name(ArgType type);

// Reads `specs` in order from `object`. The first failing argument gives
// "invalid args `KEY` for command `NAME`: EXPLANATION", where a missing required member is
// explained by "command NAME missing required key KEY". A non-object `object` is explained
// the way the JSON reader words it.
[[nodiscard]] Result<Args> decode_args(std::string_view command, const std::vector<ArgSpec>& specs,
                                       const nlohmann::json& object);

}  // namespace vorl::app
