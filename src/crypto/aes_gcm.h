// AES-256-GCM with a 12-byte nonce, a 16-byte tag appended to the ciphertext and no associated
// data (OpenSSL). The expanded key lives only inside each call and is freed (and wiped) there.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vorl::crypto {

inline constexpr std::size_t kAesKeyBytes = 32;
inline constexpr std::size_t kGcmNonceBytes = 12;
inline constexpr std::size_t kGcmTagBytes = 16;

// Ciphertext followed by the tag; nullopt if the cipher fails (bad key or nonce size).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> aes256gcm_seal(std::span<const std::uint8_t> key,
                                                                      std::span<const std::uint8_t> nonce,
                                                                      std::span<const std::uint8_t> plaintext);

// Plaintext, or nullopt when the tag does not verify, the input is shorter than the tag, or the
// key or nonce has the wrong size.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> aes256gcm_open(std::span<const std::uint8_t> key,
                                                                      std::span<const std::uint8_t> nonce,
                                                                      std::span<const std::uint8_t> sealed);

}  // namespace vorl::crypto
