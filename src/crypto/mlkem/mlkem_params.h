// Internal: the ML-KEM-768 parameter set and the shapes of its values.
#ifndef VORL_CRYPTO_MLKEM_PARAMS_H
#define VORL_CRYPTO_MLKEM_PARAMS_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorl::mlkem768::detail {

inline constexpr int kN = 256;
inline constexpr int kQ = 3329;
inline constexpr int kK = 3;
inline constexpr int kDu = 10;
inline constexpr int kDv = 4;

inline constexpr std::size_t kPolyBytes = 384;                       // ByteEncode_12
inline constexpr std::size_t kPolyVecBytes = kK * kPolyBytes;        // 1152
inline constexpr std::size_t kCompressedUBytes = kK * 32 * kDu;      // 960
inline constexpr std::size_t kCompressedVBytes = 32 * kDv;           // 128
inline constexpr std::size_t kEkBytes = kPolyVecBytes + 32;          // 1184
inline constexpr std::size_t kDkBytes = 2 * kPolyVecBytes + 32 + 32 + 32;  // 2400 (dk_PKE || ek || H(ek) || z)
inline constexpr std::size_t kCtBytes = kCompressedUBytes + kCompressedVBytes;  // 1088

// A polynomial of R_q. Which domain and coefficient order it is in is a
// property of the variable (see mlkem_ntt.h), not of the type.
struct alignas(32) Poly {
  std::int16_t c[kN];
};
using PolyVec = std::array<Poly, kK>;
using PolyMat = std::array<PolyVec, kK>;

}  // namespace vorl::mlkem768::detail

#endif  // VORL_CRYPTO_MLKEM_PARAMS_H
