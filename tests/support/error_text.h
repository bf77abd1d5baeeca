// Tests pin the texts the page shows, so they compare an error with its expected text; the
// wallet itself never does (Error has no comparison of its own).
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vorl {

// Through compare(): an == on the texts here would find these very operators again (a text
// converts to an Error) and never return.
inline bool operator==(const Error& e, std::string_view text) { return e.text().compare(text) == 0; }
inline bool operator==(const Error& e, const char* text) { return e.text().compare(text) == 0; }
inline bool operator==(const Error& e, const std::string& text) { return e.text().compare(text) == 0; }
// Two errors are the same to the page when their texts are: Result == Result pins the texts.
inline bool operator==(const Error& a, const Error& b) { return a.text().compare(b.text()) == 0; }

}  // namespace vorl
