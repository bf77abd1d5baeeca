#include "crypto/wipe.h"

#include <openssl/crypto.h>

namespace vorl {

void secure_wipe(void* p, std::size_t len) noexcept {
  if (p != nullptr && len != 0) OPENSSL_cleanse(p, len);
}

[[gnu::noinline]] void wipe_stack() noexcept {
  unsigned char area[kStackWipeBytes];
  secure_wipe(area, sizeof area);
  // The area is used: the wipe is not dropped as a write to a dead local.
  asm volatile("" : : "r"(area) : "memory");
}

}  // namespace vorl
