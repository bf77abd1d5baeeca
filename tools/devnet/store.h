// The development network's stores (chain.jsonl, book.jsonl) read back at start: one JSON record
// per line, written by durable appends, so only whole lines count (a killed append's half line
// is left out, as the wallet's spent list does).
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "base/durable_file.h"

namespace vorl::devnet {

// Calls `replay(line)` for each non-empty whole line of `file`, in order, until one returns
// false; returns that line's number (from 1), or 0 when every line was taken or the file is
// absent.
template <class Replay>
[[nodiscard]] std::size_t replay_store(const std::filesystem::path& file, Replay&& replay) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  std::string_view rest = whole_records(all);
  std::size_t line_no = 0;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
    ++line_no;
    if (!line.empty() && !replay(line)) return line_no;
  }
  return 0;
}

}  // namespace vorl::devnet
