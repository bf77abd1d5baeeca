#include "crypto/wipe.h"

#include <openssl/crypto.h>

namespace vorl {

void secure_wipe(void* p, std::size_t len) noexcept {
  if (p != nullptr && len != 0) OPENSSL_cleanse(p, len);
}

}  // namespace vorl
