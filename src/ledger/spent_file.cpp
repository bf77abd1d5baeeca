#include "ledger/spent_file.h"

#include <fstream>
#include <iterator>

#include "base/utf8.h"
#include "tor/unicode_space.h"
#include "vault/wallet_dir.h"

namespace vorl {

SpentSet parse_spent_text(std::string_view text) {
  SpentSet set;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    set.emplace(trim_unicode_space(line));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return set;
}

SpentSet load_spent_set() {
  const auto dir = get_wallet_dir();
  if (!dir) return {};
  std::ifstream in(*dir / kSpendsFileName, std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !is_valid_utf8(text)) return {};
  return parse_spent_text(text);
}

void append_spent(std::span<const std::string> capsules) {
  const auto dir = get_wallet_dir();
  if (!dir) return;
  std::ofstream out(*dir / kSpendsFileName, std::ios::binary | std::ios::app);
  if (!out) return;
  for (const auto& c : capsules) out << c << '\n';
  out.flush();
}

net::AsyncMutex& coin_selection_mutex() {
  static net::AsyncMutex m;
  return m;
}

}  // namespace vorl
