#include "ledger/spent_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/regular_file.h"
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
  std::string text;
  if (read_regular_file(*dir / kSpendsFileName, kMaxSpentFileBytes, text) || !is_valid_utf8(text)) return {};
  return parse_spent_text(text);
}

bool spent_file_can_hold(std::string_view capsule) {
  return capsule.find('\n') == std::string_view::npos && is_valid_utf8(capsule) &&
         trim_unicode_space(capsule).size() == capsule.size();
}

void append_spent(std::span<const std::string> capsules) {
  const auto dir = get_wallet_dir();
  if (!dir) return;
  std::string lines;
  for (const auto& c : capsules) lines += c + '\n';
  // O_NONBLOCK: opening a FIFO put at this path would otherwise wait for a reader; only a
  // regular file is written.
  const int fd = ::open((*dir / kSpendsFileName).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                        0666);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::size_t done = 0;
    while (done < lines.size()) {
      const ssize_t n = ::write(fd, lines.data() + done, lines.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
}

net::AsyncMutex& coin_selection_mutex() {
  static net::AsyncMutex m;
  return m;
}

}  // namespace vorl
