#include "bitcoin/secp_context.h"

#include <array>
#include <cstdlib>

#include "crypto/random.h"
#include "crypto/wipe.h"

namespace vorl::bitcoin {
namespace {

secp256k1_context* create() {
  secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
  if (ctx == nullptr) std::abort();  // only on allocation failure
  std::array<unsigned char, 32> blind{};
  crypto::random_bytes(blind);
  // Randomisation fails only for an out-of-range value (probability ~2^-128); the context
  // stays usable unblinded then.
  const int blinded = secp256k1_context_randomize(ctx, blind.data());
  (void)blinded;
  crypto::secure_wipe(blind.data(), blind.size());
  return ctx;
}

}  // namespace

const secp256k1_context* secp_context() {
  static secp256k1_context* const ctx = create();
  return ctx;
}

}  // namespace vorl::bitcoin
