// Internal: Keccak lanes are little-endian 64-bit words. One place for reading and writing
// them from bytes, for the sponges and for the samplers that read lanes straight from a state.
#ifndef VORL_CRYPTO_KECCAK_LANE_BYTES_H
#define VORL_CRYPTO_KECCAK_LANE_BYTES_H

#include <bit>
#include <cstdint>
#include <cstring>

namespace vorl::crypto::detail {

// On a little-endian host one plain load or store; elsewhere byte by byte.
inline std::uint64_t load_le64(const std::uint8_t* p) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  } else {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  }
}

inline void store_le64(std::uint8_t* p, std::uint64_t v) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 8);
  } else {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

}  // namespace vorl::crypto::detail

#endif  // VORL_CRYPTO_KECCAK_LANE_BYTES_H
