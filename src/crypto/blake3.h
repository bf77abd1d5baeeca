// BLAKE3 (the reference construction: 1 KiB chunks, binary tree of chaining values), in its
// three modes: plain hash, keyed hash and key derivation, with extendable output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vorl::crypto {

inline constexpr std::size_t kBlake3OutLen = 32;
inline constexpr std::size_t kBlake3KeyLen = 32;

// Incremental hasher. Feed input with update() in any split; finalize() may be called any
// number of times and does not change the state. Not synchronised: one hasher per thread.
class Blake3Hasher {
 public:
  // Plain hash mode.
  Blake3Hasher();
  // Keyed hash mode with a 32-byte key.
  [[nodiscard]] static Blake3Hasher keyed(std::span<const std::uint8_t, kBlake3KeyLen> key);
  // Key derivation mode: `context` is hashed first to the context key.
  [[nodiscard]] static Blake3Hasher derive_key(std::string_view context);
  ~Blake3Hasher();
  Blake3Hasher(const Blake3Hasher&) = default;
  Blake3Hasher& operator=(const Blake3Hasher&) = default;

  void update(std::span<const std::uint8_t> input);
  void update(std::string_view input);

  // Writes out.size() bytes of output (any length, from output position 0).
  void finalize(std::span<std::uint8_t> out) const;
  // The default 32-byte digest.
  [[nodiscard]] std::array<std::uint8_t, kBlake3OutLen> finalize() const;

 private:
  Blake3Hasher(const std::uint32_t key[8], std::uint32_t flags);
  void add_chunk_cv(std::array<std::uint32_t, 8> cv, std::uint64_t total_chunks);

  std::array<std::uint32_t, 8> key_{};
  std::uint32_t flags_ = 0;
  // Current chunk.
  std::array<std::uint32_t, 8> chunk_cv_{};
  std::uint64_t chunk_counter_ = 0;
  std::array<std::uint8_t, 64> block_{};
  std::uint8_t block_len_ = 0;
  std::uint8_t blocks_compressed_ = 0;
  // Chaining values of completed subtrees, at most 54 for any input below 2^64 bytes.
  std::array<std::array<std::uint32_t, 8>, 54> cv_stack_{};
  std::uint8_t cv_stack_len_ = 0;
};

// One-shot plain hash with the default 32-byte output.
[[nodiscard]] std::array<std::uint8_t, kBlake3OutLen> blake3(std::span<const std::uint8_t> input);
[[nodiscard]] std::array<std::uint8_t, kBlake3OutLen> blake3(std::string_view input);

}  // namespace vorl::crypto
