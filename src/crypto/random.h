// The operating system's cryptographically secure generator (getrandom). Thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vorl::crypto {

// Fills `out` with random bytes. Aborts the process if the kernel generator is unavailable:
// there is no safe way to go on without randomness.
void random_bytes(std::span<std::uint8_t> out);

[[nodiscard]] std::vector<std::uint8_t> random_vector(std::size_t n);
[[nodiscard]] std::uint32_t random_u32();
[[nodiscard]] std::uint64_t random_u64();

// A source of 32-bit words backed by the OS generator, buffered to avoid one system call per word.
// Not synchronised: one per thread or per task.
class OsWordSource {
 public:
  [[nodiscard]] std::uint32_t next();

 private:
  std::uint32_t buf_[64];
  unsigned pos_ = 64;
};

}  // namespace vorl::crypto
