// The process's one libsecp256k1 context, created and randomised (side-channel blinding) on first
// use. libsecp256k1 functions taking a const context are thread-safe, so it is shared freely.
#pragma once

#include <secp256k1.h>

namespace vorl::bitcoin {

[[nodiscard]] const secp256k1_context* secp_context();

}  // namespace vorl::bitcoin
