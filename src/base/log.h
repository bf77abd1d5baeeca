// Diagnostics: one line per event on standard output, as the wallet prints them.
// Never pass secrets here.
#pragma once

#include <string>
#include <string_view>

namespace vorl {

// Writes `line` and a new line to standard output and flushes. Thread-safe: lines from
// concurrent tasks never interleave.
void log_line(std::string_view line);

// `text` from outside the process (a host name from a SOCKS5 client, a node's answer) made
// safe to put inside a log line: C0 control characters, DEL and the C1 controls (U+0080 to
// U+009F, which terminals also obey) become "\xNN" ("\n", "\r", "\t" for the usual three),
// so that no outside text can end a line and forge the next one or steer the terminal. Other
// bytes are kept as they are.
[[nodiscard]] std::string escape_for_log(std::string_view text);

}  // namespace vorl
