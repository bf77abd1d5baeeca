// The wallet's own spent-output ledger ".vorlcoin_spends" in the wallet directory: one
// `kyber_capsule` text per line for every coin this wallet has spent. Appended only after the
// node accepted a submission; never rewritten.
#pragma once

#include <span>
#include <string>
#include <unordered_set>

#include "net/async_mutex.h"

namespace vorl {

using SpentSet = std::unordered_set<std::string>;

// Reads the whole file: each line (a CR before the LF dropped) trimmed of white space goes into
// the set, an empty line as the empty text. A missing or unreadable file, or one that is not
// UTF-8, gives an empty set. Never fails.
[[nodiscard]] SpentSet load_spent_set();

// Same reading rule over a text already in memory.
[[nodiscard]] SpentSet parse_spent_text(std::string_view text);

// Appends one line per capsule ("capsule\n"), in order, creating the file if needed. Failures
// to open or write are ignored (the coins simply stay offered).
void append_spent(std::span<const std::string> capsules);

// Held by a spending command from before its ledger scan until its spent coins are appended,
// so that two transfers or tickets started together never pick the same coins: the second
// one's scan then sees the first one's spent file.
[[nodiscard]] net::AsyncMutex& coin_selection_mutex();

}  // namespace vorl
