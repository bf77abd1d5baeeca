/*
 * Compares bytes through OpenSSL's CRYPTO_memcmp and tells valgrind's memcheck which bytes count
 * as defined, where its header was found at build time.
 */
#include "crypto/ct.h"

#include <openssl/crypto.h>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define VORL_DECLASSIFY(p, n) VALGRIND_MAKE_MEM_DEFINED(p, n)
#else
#define VORL_DECLASSIFY(p, n) ((void)(p), (void)(n))
#endif

namespace vorl::crypto {

bool ct_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
  // Unequal lengths return early, so a length must not be secret.
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void ct_declassify(const void* p, std::size_t n) noexcept { (void)VORL_DECLASSIFY(p, n); }

}  // namespace vorl::crypto
