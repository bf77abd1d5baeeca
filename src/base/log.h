// Diagnostics: one line per event on standard output, as the wallet prints them.
// Never pass secrets here.
#pragma once

#include <string_view>

namespace vorl {

// Writes `line` and a new line to standard output and flushes. Thread-safe: lines from
// concurrent tasks never interleave.
void log_line(std::string_view line);

}  // namespace vorl
