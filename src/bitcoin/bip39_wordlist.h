// The BIP-39 French word list, embedded in the program at build time.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace vorl::bitcoin {

inline constexpr std::size_t kBip39WordCount = 2048;

// The 2048 words in list order, each in Unicode NFKD form as published. Built once on first
// use; thread-safe.
[[nodiscard]] std::span<const std::string_view, kBip39WordCount> french_words();

// Index (0..2047) of `word` (NFKD, exact bytes) in the list, or nullopt when it is not a word of
// the list.
[[nodiscard]] std::optional<unsigned> french_word_index(std::string_view word);

namespace detail {
// The list's text as published (words separated by LF); defined in a generated source file.
extern const char kBip39FrenchText[];
}  // namespace detail

}  // namespace vorl::bitcoin
