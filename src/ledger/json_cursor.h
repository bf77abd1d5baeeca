// A strict, allocation-light JSON reader over a text held by the caller, for reading ledger
// records straight from the node's body in one pass (the ledger list is the largest text the
// wallet reads, tens of megabytes, and is read on every balance and history).
//
// It accepts exactly RFC 8259 JSON: no comments, no trailing commas, no control characters in
// strings, lone surrogate escapes refused, raw bytes must be UTF-8, nesting at most 128 deep.
// Internal to the ledger module. Not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorl::ledger::ledger_json {

// A number as read: sign, whether it is a plain integer (no fraction, no exponent), and for a
// plain integer its magnitude when it fits 64 bits.
struct Number {
  bool negative = false;
  bool integer = false;   // no '.', no exponent
  bool fits_u64 = false;  // integer magnitude below 2^64
  std::uint64_t magnitude = 0;

  // The value as an unsigned 64-bit integer: a non-negative plain integer that fits.
  [[nodiscard]] bool as_u64(std::uint64_t* out) const {
    if (negative || !integer || !fits_u64) return false;
    *out = magnitude;
    return true;
  }
  [[nodiscard]] bool as_u32(std::uint32_t* out) const {
    std::uint64_t v = 0;
    if (!as_u64(&v) || v > 0xFFFFFFFFull) return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
  }
  // A signed 64-bit plain integer.
  [[nodiscard]] bool as_i64(std::int64_t* out) const;
};

class Cursor {
 public:
  explicit Cursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()), begin_(text.data()) {}

  // Skips white space, then tells whether the next character is `c` (and consumes it).
  [[nodiscard]] bool eat(char c) {
    ws();
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }
  // Skips white space and returns the next character, or '\0' at the end.
  [[nodiscard]] char peek() {
    ws();
    return p_ < end_ ? *p_ : '\0';
  }
  // True when only white space remains.
  [[nodiscard]] bool at_end() {
    ws();
    return p_ == end_;
  }

  // Reads a string value into `out` (nullptr: validate only). False on any syntax error.
  [[nodiscard]] bool string(std::string* out);
  // Reads a string value without copying it: `*text` views it in the text when it has no
  // escape; otherwise it is decoded into `*held` and `*text` views that. `*held` is left as it
  // is when not needed (so an empty `*held` afterwards means a view into the text).
  [[nodiscard]] bool string_text(std::string_view* text, std::string* held);
  // Reads a member name (string_text, then the colon).
  [[nodiscard]] bool key(std::string_view* name, std::string* scratch);
  [[nodiscard]] bool number(Number* out);
  // Reads and discards any value, checking its syntax completely.
  [[nodiscard]] bool skip_value(int depth = 0);
  // Reads `null`.
  [[nodiscard]] bool null_literal();

  // Position for rewinding after a value that was well-formed JSON of the wrong shape.
  [[nodiscard]] const char* mark() const { return p_; }
  void rewind(const char* m) { p_ = m; }
  [[nodiscard]] std::string_view slice(const char* from) const {
    return std::string_view(from, static_cast<std::size_t>(p_ - from));
  }

  static constexpr int kMaxDepth = 128;

 private:
  void ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool literal(std::string_view word);

  const char* p_;
  const char* end_;
  const char* begin_;
};

}  // namespace vorl::ledger::ledger_json
