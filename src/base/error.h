// The error side of every Result: a kind, which code decides by, and the French text the page
// shows, which no code reads for a decision.
//
// A module declares its kinds once, each with its text, in a list in its *_error.h: a macro
// whose rows are X(Kind, "text"), each ending in a backslash,
//   #define VORL_LEDGER_ERRORS(X)
//     /* The node's /info answer is not JSON. */
//     X(UnreadableHeight, "err")
//     X(EntryTooLarge, "Erreur lecture: transaction de plus de 16 Mio")
//   VORL_ERROR_KINDS(vorl::ledger, LedgerError, ledger, VORL_LEDGER_ERRORS);
// (at global scope; comments in the list are /* */, since a // would swallow the line's
// backslash and so the next row). That makes the enumeration vorl::ledger::LedgerError,
// numbered from 1 (as std::error_code keeps 0 for "no error") in the list's order without a
// gap, its text table (the category named "ledger"), and marks it an error kind: a kind and its
// text cannot drift apart, and a module writes nothing else. A kind's table text is its
// message(). A text with "{}" takes the texts given to make_error(kind, ...) in their place, in
// order. An error made from a text alone has no kind (kind() is the empty std::error_code): a
// peer's or a library's words passed on as they are, which callers show but never branch on.
//
// Error deliberately has no comparison with a text; tests compare texts (tests/support).
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

namespace vorl {

// One row of a module's text table.
template <class E>
struct ErrorText {
  E kind;
  std::string_view text;
};

// A module's name (the category's name, English, for logs) and its rows, one per kind.
template <class E>
struct ErrorTable {
  const char* name;
  std::span<const ErrorText<E>> rows;
};

// The category of enumeration E: its message is the table text of the kind ("" for a number
// that is no kind of E).
template <class E>
class TableErrorCategory final : public std::error_category {
 public:
  explicit TableErrorCategory(ErrorTable<E> table) : table_(table) {}
  [[nodiscard]] const char* name() const noexcept override { return table_.name; }
  [[nodiscard]] std::string message(int code) const override { return std::string(text_of(code)); }
  [[nodiscard]] std::string_view text_of(int code) const noexcept {
    // Row i holds the kind numbered i + 1 (VORL_ERROR_KINDS makes them so).
    if (code < 1 || static_cast<std::size_t>(code) > table_.rows.size()) return {};
    return table_.rows[static_cast<std::size_t>(code) - 1].text;
  }
  [[nodiscard]] ErrorTable<E> table() const noexcept { return table_; }

 private:
  ErrorTable<E> table_;
};

// The one category object of E (error_table(E) is found by argument-dependent lookup).
template <class E>
[[nodiscard]] const TableErrorCategory<E>& error_category_of() {
  static const TableErrorCategory<E> category(error_table(E{}));
  return category;
}

template <class E>
[[nodiscard]] std::error_code error_code_of(E kind) {
  return {static_cast<int>(kind), error_category_of<E>()};
}

// The table text of `kind`, unformatted.
template <class E>
  requires std::is_error_code_enum_v<E>
[[nodiscard]] std::string_view table_text(E kind) {
  return error_category_of<E>().text_of(static_cast<int>(kind));
}

class Error {
 public:
  // A text without a kind (see above).
  Error(std::string text) : text_(std::move(text)) {}  // NOLINT: implicit, as a text is an error
  Error(const char* text) : text_(text) {}              // NOLINT
  Error(std::string_view text) : text_(text) {}         // NOLINT

  // A kind and its table text.
  template <class E>
    requires std::is_error_code_enum_v<E>
  Error(E kind) : kind_(make_error_code(kind)), text_(table_text(kind)) {}  // NOLINT: implicit

  // A kind shown with a text of its own: the table text filled in (see make_error), or the
  // same kind carried with the text a lower layer gave.
  Error(std::error_code kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  [[nodiscard]] const std::error_code& kind() const noexcept { return kind_; }
  [[nodiscard]] bool has_kind() const noexcept { return static_cast<bool>(kind_); }
  [[nodiscard]] const std::string& text() const& noexcept { return text_; }
  [[nodiscard]] std::string text() && noexcept { return std::move(text_); }

  // Whether this is `kind` (any value of E's enumeration compares with the kind).
  template <class E>
    requires std::is_error_code_enum_v<E>
  [[nodiscard]] bool is(E kind) const {
    return kind_ == make_error_code(kind);
  }

 private:
  std::error_code kind_;
  std::string text_;
};

// For logs and test messages: the text.
inline std::ostream& operator<<(std::ostream& out, const Error& e) { return out << e.text(); }

// `error` as the kind `shown` when it is of kind `from`, else unchanged: where a command gives a
// lower layer's kind its own words.
template <class From, class To>
  requires std::is_error_code_enum_v<From> && std::is_error_code_enum_v<To>
[[nodiscard]] Error shown_as(Error error, From from, To shown) {
  if (error.is(from)) return Error(shown);
  return error;
}

// `pattern` with each "{}" replaced by the next of `parts` (a "{}" beyond them stays).
[[nodiscard]] std::string fill_placeholders(std::string_view pattern, std::span<const std::string_view> parts);

// The error `kind` with its table text, "{}" filled with `parts` in order.
template <class E, class... Parts>
  requires std::is_error_code_enum_v<E> && (std::is_convertible_v<const Parts&, std::string_view> && ...)
[[nodiscard]] Error make_error(E kind, const Parts&... parts) {
  if constexpr (sizeof...(Parts) == 0) {
    return Error(kind);
  } else {
    const std::string_view views[] = {std::string_view(parts)...};
    return Error(make_error_code(kind), fill_placeholders(table_text(kind), views));
  }
}

}  // namespace vorl

// The enumeration, text table and category of a list of kinds (see above). What it declares
// lives in the namespace ns::name_errors, which the enumeration's functions are found in by
// their argument; the enumeration is also named in ns. Position numbers the rows from 0 so that
// each kind's value is its row's number.
#define VORL_ERROR_KINDS(ns, E, name, LIST)                                                              \
  namespace ns::name##_errors {                                                                          \
    enum class Position : int { LIST(VORL_ERROR_KIND_POSITION_) };                                       \
    enum class E : int { LIST(VORL_ERROR_KIND_NUMBER_) };                                                \
    using Kind = E;                                                                                      \
    inline constexpr ::vorl::ErrorText<E> kRows[] = {LIST(VORL_ERROR_KIND_ROW_)};                        \
    [[nodiscard]] inline ::vorl::ErrorTable<E> error_table(E) { return {#name, kRows}; }                 \
    [[nodiscard]] inline std::error_code make_error_code(E kind) { return ::vorl::error_code_of(kind); } \
  }                                                                                                      \
  namespace ns {                                                                                         \
  using name##_errors::E;                                                                                \
  }                                                                                                      \
  template <>                                                                                            \
  struct std::is_error_code_enum<ns::E> : std::true_type {}

#define VORL_ERROR_KIND_POSITION_(kind, text) kind,
#define VORL_ERROR_KIND_NUMBER_(kind, text) kind = static_cast<int>(Position::kind) + 1,
#define VORL_ERROR_KIND_ROW_(kind, text) {Kind::kind, text},
