/*
 * Cuts the embedded text into words once, then answers which word stands at an index and which
 * index a word has. Both public functions go through word_list(), whose first call runs build().
 * The list holds views into the static text instead of copies, so the words handed out stay valid
 * for the rest of the program.
 */
#include "bitcoin/bip39_wordlist.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

namespace vorl::bitcoin {
namespace {

struct WordList {
  std::array<std::string_view, kBip39WordCount> words;
  // (word, index) sorted by the word's bytes, for lookups.
  std::vector<std::pair<std::string_view, unsigned>> sorted;
};

WordList build() {
  WordList list;
  std::string_view text(detail::kBip39FrenchText);
  std::size_t n = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view word = text.substr(0, end);
    // The embedded list is fixed at build time; a list of another size is a broken build.
    if (n == kBip39WordCount || word.empty()) std::abort();
    list.words[n++] = word;
    // A final LF leaves an empty rest and ends the loop, so the text may end with or without one.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  if (n != kBip39WordCount) std::abort();
  list.sorted.reserve(kBip39WordCount);
  for (unsigned i = 0; i < kBip39WordCount; ++i) list.sorted.emplace_back(list.words[i], i);
  // Pairs compare by word first, which is the order the binary search in french_word_index relies
  // on.
  std::sort(list.sorted.begin(), list.sorted.end());
  return list;
}

const WordList& word_list() {
  static const WordList list = build();
  return list;
}

}  // namespace

std::span<const std::string_view, kBip39WordCount> french_words() { return word_list().words; }

std::optional<unsigned> french_word_index(std::string_view word) {
  const auto& sorted = word_list().sorted;
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), word,
                                   [](const auto& entry, std::string_view w) { return entry.first < w; });
  if (it == sorted.end() || it->first != word) return std::nullopt;
  return it->second;
}

}  // namespace vorl::bitcoin
