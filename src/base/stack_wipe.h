// Zeroing what calls left on a thread's stack.
#pragma once

#include <cstddef>

namespace vorl {

// How much of a thread's stack wipe_stack() zeroes below its caller: several times what the
// deepest command call chain (JSON reading and writing, PBKDF2, AES-GCM, key generation) uses
// below the registry, and a small part of any thread's stack here (8 MiB).
inline constexpr std::size_t kStackWipeBytes = 256 * 1024;

// Zeroes kStackWipeBytes of the calling thread's stack below the caller's frame, where the
// calls it made left copies of what they handled (a serialiser's buffer, a parser's token, a
// kernel's copy of a read). Never elided by the compiler.
void wipe_stack() noexcept;

}  // namespace vorl
