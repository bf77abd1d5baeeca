/*
 * Makes outside text fit on one log line, and writes finished lines to standard output. The two
 * functions do not call each other: log_line writes its bytes unchanged, so foreign parts must be
 * escaped before the line is built.
 */
#include "base/log.h"

#include <cstdio>

#include "base/mutex.h"

namespace vorl {

std::string escape_for_log(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](unsigned char b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      escape(c);
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      escape(c);  // U+0080..U+009F, written as its two bytes
      // The increment consumes the second byte, so the loop does not meet it again. C2 9B becomes
      // "\xc2\x9b", while C2 A9 is a printable character and is kept.
      escape(static_cast<unsigned char>(text[++i]));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void log_line(std::string_view line) {
  static Mutex mu;  // guards standard output, which the analysis does not see
  MutexLock lock(mu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace vorl
