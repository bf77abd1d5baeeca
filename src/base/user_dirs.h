// The user's base folders as the XDG base-directory rules give them: the variable's folder when
// it names an absolute path, else $HOME/<fallback> (".config", ".cache"). The wallet keeps its
// settings under the first and its tor's data under the second.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vorl {

// `xdg_variable`'s value when it starts with "/"; otherwise $HOME / `home_fallback` when HOME is
// set and not empty; otherwise nothing (the caller words that in its own error kind).
[[nodiscard]] std::optional<std::filesystem::path> xdg_base_dir(const char* xdg_variable,
                                                                std::string_view home_fallback);

}  // namespace vorl
