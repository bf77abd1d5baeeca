// The wallet's own spent-output ledger ".vorlcoin_spends" in the wallet directory: one
// `kyber_capsule` text per line for every coin this wallet has spent. Appended only after the
// node accepted a submission; never rewritten.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "net/async_mutex.h"

namespace vorl::ledger {

using SpentSet = std::unordered_set<std::string>;

// The spent file's largest accepted size: some 120,000 spent coins (a sealed capsule is 2,176
// characters), far beyond a desktop wallet's life, while a larger file is not read into memory.
inline constexpr std::size_t kMaxSpentFileBytes = 256u * 1024 * 1024;

// Reads the whole file: each line (a CR before the LF dropped) trimmed of white space goes into
// the set, an empty line as the empty text. A last line without its line feed is an append
// still running or one that was killed part-way, and is left out (whole_records). A missing or
// unreadable file, anything that is not a regular file (a directory, a FIFO, a device: never
// waited on), a file larger than kMaxSpentFileBytes, or one that is not UTF-8, gives an empty
// set. Never fails.
[[nodiscard]] SpentSet load_spent_set();

// True when a line of the file gives back exactly `capsule`: UTF-8, no line feed,
// no white space at either end. A coin whose capsule fails this could not be recorded as spent,
// so it is never offered (see ScannedLedger).
[[nodiscard]] bool spent_file_can_hold(std::string_view capsule);

// Same reading rule over a text already in memory.
[[nodiscard]] SpentSet parse_spent_text(std::string_view text);

// Appends one line per capsule ("capsule\n"), in order, with append_records_durably
// (base/durable_file.h): flushed to disk before returning, the file created or kept at mode
// 0600, and an unfinished line left by a killed append cut off first. Only a regular file is
// written. Failures are ignored (the coins simply stay offered).
void append_spent(std::span<const std::string> capsules);

// Held by a spending command from before its ledger scan until its spent coins are appended,
// so that two transfers or tickets started together never pick the same coins: the second
// one's scan then sees the first one's spent file.
[[nodiscard]] net::AsyncMutex& coin_selection_mutex();

}  // namespace vorl::ledger
