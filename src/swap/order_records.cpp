/*
 * Converts orders and swap contracts to and from JSON through one table per record type, which
 * pairs each JSON name with its C++ member for both directions. Writing walks the table. Reading
 * bounds the nesting of the text, parses it while a callback notes repeated members, then checks
 * and fills one record per array element. The member type held in a table entry selects the
 * `read_value` overload and so the check applied. The first bad element ends the read with its
 * error, and no partial list is returned.
 */
#include "swap/order_records.h"

#include <array>
#include <limits>
#include <map>
#include <variant>

#include "base/json_reader.h"
#include "swap/swap_error.h"

namespace vorl::swap {
namespace {

// The variant lists the member types a record may use; a new type needs an alternative here and a
// `read_value` overload, or the visit in `read_record` does not compile.
template <class R>
struct Field {
  const char* name;
  std::variant<std::string R::*, std::uint64_t R::*, std::int64_t R::*> member;
};

// Table order is the order in which members are written and missing ones looked for: when
// `price_sats` and `expires_at` are both absent, the error names `price_sats`. The array size must
// equal the number of entries, since a spare slot would hold a null name that `read_record` then
// compares with a string.
constexpr std::array<Field<Order>, 8> kOrderFields{{
    {"id", &Order::id},
    {"order_type", &Order::order_type},
    {"amount_flames", &Order::amount_flames},
    {"price_sats", &Order::price_sats},
    {"btc_address", &Order::btc_address},
    {"btc_pubkey", &Order::btc_pubkey},
    {"vorl_address", &Order::vorl_address},
    {"expires_at", &Order::expires_at},
}};

constexpr std::array<Field<SwapContract>, 8> kSwapFields{{
    {"buyer_btc_address", &SwapContract::buyer_btc_address},
    {"buyer_btc_pubkey", &SwapContract::buyer_btc_pubkey},
    {"seller_vorl_address", &SwapContract::seller_vorl_address},
    {"seller_btc_pubkey", &SwapContract::seller_btc_pubkey},
    {"vorl_amount_flames", &SwapContract::vorl_amount_flames},
    {"btc_amount_sats", &SwapContract::btc_amount_sats},
    {"htlc_secret", &SwapContract::htlc_secret},
    {"htlc_hash", &SwapContract::htlc_hash},
}};

template <class R, std::size_t N>
Json write_record(const R& r, const std::array<Field<R>, N>& fields) {
  Json j = Json::object();
  for (const auto& f : fields) std::visit([&](auto member) { j[f.name] = r.*member; }, f.member);
  return j;
}

std::string invalid_value(const Json& v, const char* expected) {
  return "invalid value: " + json_reader::describe(v) + ", expected " + expected;
}

Status read_value(const Json& v, std::string* out) {
  if (!v.is_string()) return fail(json_reader::invalid_type(v, "a string"));
  *out = v.get<std::string>();
  return Status{};
}

// The parser stores a non-negative integer as unsigned, so 7 passes the first test. -1 reaches the
// second and is an invalid value; 1.5, a string, or an integer of 2^64 (which the parser turns
// into a floating-point number) is an invalid type.
Status read_value(const Json& v, std::uint64_t* out) {
  if (v.is_number_unsigned()) {
    *out = v.get<std::uint64_t>();
    return Status{};
  }
  if (v.is_number_integer()) return fail(invalid_value(v, "u64"));
  return fail(json_reader::invalid_type(v, "u64"));
}

Status read_value(const Json& v, std::int64_t* out) {
  // Must come before the signed test, because an unsigned number also counts as an integer:
  // 9223372036854775808 would pass there and be converted to a negative value.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return fail(invalid_value(v, "i64"));
    }
    *out = static_cast<std::int64_t>(u);
    return Status{};
  }
  if (v.is_number_integer()) {
    *out = v.get<std::int64_t>();
    return Status{};
  }
  return fail(json_reader::invalid_type(v, "i64"));
}

// One element: its listed members in the order written (the first bad one is reported), then
// the missing ones; `duplicate` names a listed member given twice.
template <class R, std::size_t N>
Result<R> read_record(const Json& v, const std::array<Field<R>, N>& fields, const char* type_name,
                      const std::string* duplicate) {
  if (!v.is_object()) return fail(json_reader::invalid_type(v, std::string("struct ") + type_name));
  // Reported before any value is examined, since `v` holds just one of the two equal members.
  if (duplicate != nullptr) return fail(SwapError::DuplicateField, *duplicate);
  R r;
  std::array<bool, N> seen{};
  for (auto it = v.begin(); it != v.end(); ++it) {
    for (std::size_t i = 0; i < N; ++i) {
      if (it.key() != fields[i].name) continue;
      seen[i] = true;
      const Status ok = std::visit([&](auto member) { return read_value(it.value(), &(r.*member)); }, fields[i].member);
      if (!ok) return fail(ok.error());
    }
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!seen[i]) return fail(SwapError::MissingField, fields[i].name);
  }
  return r;
}

template <class R, std::size_t N>
Result<std::vector<R>> read_list(std::string_view body, const std::array<Field<R>, N>& fields, const char* type_name) {
  // The DOM keeps the last of two equal members; the parse watches the members of each element
  // (depth 2) so that a listed member given twice is refused rather than silently replaced.
  std::map<std::size_t, std::string> duplicates;  // element object ordinal -> first duplicate
  // Counts the objects standing directly in the list. `ordinal` below skips non-object elements
  // likewise, so both give an element the same number.
  std::size_t objects = 0;
  std::vector<std::string> keys;
  const Json::parser_callback_t watch = [&](int depth, nlohmann::json::parse_event_t event, Json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (event == E::object_start && depth == 1) {
      ++objects;
      keys.clear();
    } else if (event == E::key && depth == 2) {
      const auto& k = parsed.get_ref<const std::string&>();
      bool listed = false;
      for (const auto& f : fields) listed = listed || k == f.name;
      if (listed) {
        for (const auto& seen : keys) {
          // `try_emplace` leaves an existing entry alone, so the first repeat in an element is the
          // one reported.
          if (seen == k) duplicates.try_emplace(objects - 1, k);
        }
        keys.push_back(k);
      }
    }
    return true;
  };
  // The callback parse builds whatever it reads: a node's list nested without end would be
  // built to the last level before anything could refuse it.
  if (auto deep = json_reader::check_depth(body); !deep) return fail(std::move(deep.error()));
  Json value;
  try {
    value = Json::parse(body.begin(), body.end(), watch);
  } catch (const nlohmann::json::exception& e) {
    return fail(json_reader::parse_error_text(e));
  }
  if (!value.is_array()) return fail(json_reader::invalid_type(value, "a sequence"));
  std::vector<R> out;
  std::size_t ordinal = 0;
  for (const auto& element : value) {
    const std::string* duplicate = nullptr;
    if (element.is_object()) {
      if (auto it = duplicates.find(ordinal); it != duplicates.end()) duplicate = &it->second;
      ++ordinal;
    }
    auto r = read_record(element, fields, type_name, duplicate);
    if (!r) return fail(std::move(r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace

Json to_json(const Order& o) { return write_record(o, kOrderFields); }
Json to_json(const SwapContract& s) { return write_record(s, kSwapFields); }

Result<std::vector<Order>> read_orders(std::string_view body) { return read_list(body, kOrderFields, "Order"); }

Result<std::vector<SwapContract>> read_swap_contracts(std::string_view body) {
  return read_list(body, kSwapFields, "SwapContract");
}

}  // namespace vorl::swap
