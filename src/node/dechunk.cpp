/*
 * Decodes a complete chunked body in one forward pass, a cursor stepping from size line to chunk
 * bytes until a stop condition returns what was gathered.
 */
#include "node/dechunk.h"

#include <cstdint>
#include <optional>

namespace vorl::node {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Expects a trimmed line: white space still inside it makes the size invalid.
std::optional<std::uint64_t> parse_size(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    if (v > (UINT64_MAX >> 4)) return std::nullopt;
    v = (v << 4) | d;
  }
  return v;
}

}  // namespace

std::string dechunk(std::string_view body) {
  std::string out;
  std::size_t cursor = 0;
  for (;;) {
    std::size_t eol = body.find("\r\n", cursor);
    if (eol == std::string_view::npos) break;
    auto size = parse_size(trim(body.substr(cursor, eol - cursor)));
    if (!size || *size == 0) break;
    cursor = eol + 2;
    std::size_t remaining = body.size() - cursor;
    // Tested against what remains rather than by adding to the cursor, since a size near 2^64
    // would wrap the sum.
    if (*size > remaining) {
      out.append(body.substr(cursor));
      break;
    }
    out.append(body.substr(cursor, *size));
    cursor += *size;
    // A missing CR LF is tolerated. For "5\r\nhello\r\n0\r\n" the cursor goes 3, 8, then 10, where
    // the size 0 stops the loop.
    if (body.substr(cursor, 2) == "\r\n") cursor += 2;
  }
  return out;
}

}  // namespace vorl::node
