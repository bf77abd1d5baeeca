// Trimming of Unicode white space (the White_Space property: space, tab, CR, LF, NEL, NBSP,
// the ideographic space and the other spaces of U+2000..U+3000) on UTF-8 text.
#pragma once

#include <string_view>

namespace vorl {

// `text` without its leading and trailing white space characters. Bytes that are not valid
// UTF-8 are never trimmed.
[[nodiscard]] std::string_view trim_unicode_space(std::string_view text);

}  // namespace vorl
