/*
 * Every draw here ends in random_bytes, so each one inherits its abort on failure and none returns
 * an error. OsWordSource refills 64 words (256 bytes) at a time.
 */
#include "crypto/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "crypto/wipe.h"

namespace vorl::crypto {

void random_bytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // getrandom may deliver fewer bytes than asked, so `done` advances by what actually arrived.
    ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      // A signal interrupted the call before any byte came; ask again.
      if (errno == EINTR) continue;
      std::fputs("getrandom failed\n", stderr);
      std::abort();
    }
    done += static_cast<std::size_t>(n);
  }
}

std::vector<std::uint8_t> random_vector(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  random_bytes(v);
  return v;
}

std::uint32_t random_u32() {
  std::uint32_t v;
  random_bytes({reinterpret_cast<std::uint8_t*>(&v), sizeof v});
  return v;
}

std::uint64_t random_u64() {
  std::uint64_t v;
  random_bytes({reinterpret_cast<std::uint8_t*>(&v), sizeof v});
  return v;
}

std::uint32_t OsWordSource::next() {
  if (pos_ == 64) {
    random_bytes({reinterpret_cast<std::uint8_t*>(buf_), sizeof buf_});
    pos_ = 0;
  }
  std::uint32_t w = buf_[pos_];
  // Clears the slot so a word handed out does not linger in the buffer.
  buf_[pos_++] = 0;
  return w;
}

}  // namespace vorl::crypto
