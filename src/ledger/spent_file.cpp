/*
 * Reads and appends the list of capsules this wallet has spent, and holds the lock that keeps
 * spending commands apart. Reading cuts off an unfinished last line, checks the encoding and fills
 * a set; spent_file_can_hold tells beforehand whether a capsule would survive that trip unchanged.
 */
#include "ledger/spent_file.h"

#include "base/durable_file.h"
#include "base/regular_file.h"
#include "base/unicode_space.h"
#include "base/utf8.h"
#include "vault/wallet_dir.h"

namespace vorl::ledger {

SpentSet parse_spent_text(std::string_view text) {
  SpentSet set;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    // With no line feed left, nl is npos and substr takes the whole rest; "a\r\nb" gives a and b.
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    set.emplace(trim_unicode_space(line));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return set;
}

SpentSet load_spent_set() {
  const auto dir = vault::get_wallet_dir();
  if (!dir) return {};
  std::string text;
  if (read_regular_file(*dir / vault::kSpendsFileName, kMaxSpentFileBytes, text)) return {};
  const std::string_view whole = whole_records(text);
  // Checked after the unfinished tail is cut, so that a character split by a killed append does
  // not void the whole file.
  if (!is_valid_utf8(whole)) return {};
  return parse_spent_text(whole);
}

bool spent_file_can_hold(std::string_view capsule) {
  return capsule.find('\n') == std::string_view::npos && is_valid_utf8(capsule) &&
         trim_unicode_space(capsule).size() == capsule.size();
}

void append_spent(std::span<const std::string> capsules) {
  if (capsules.empty()) return;
  const auto dir = vault::get_wallet_dir();
  if (!dir) return;
  std::string lines;
  for (const auto& c : capsules) lines += c + '\n';
  // A failure leaves the coins offered; the node refuses a second spend of them.
  (void)append_records_durably(*dir / vault::kSpendsFileName, lines);
}

net::AsyncMutex& coin_selection_mutex() {
  // One mutex for the whole process, built on first use.
  static net::AsyncMutex m;
  return m;
}

}  // namespace vorl::ledger
