#include "crypto/wipe.h"

#include <string.h>  // explicit_bzero (glibc)

namespace vorl::crypto {

// glibc's explicit_bzero: its vectorised memset behind a barrier the optimiser cannot see
// through. OPENSSL_cleanse, used before, stores eight bytes at a time, which made wiping a few
// percent of every post-quantum operation (their working sets are tens of kilobytes).
void secure_wipe(void* p, std::size_t len) noexcept {
  if (p != nullptr && len != 0) explicit_bzero(p, len);
}

}  // namespace vorl::crypto
