// Parameters of Dilithium3 as fixed by the August 2023 draft of ML-DSA-65, and the byte sizes
// derived from them. Internal to the Dilithium3 implementation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorl::dilithium3::detail {

inline constexpr int kN = 256;              // coefficients per polynomial
inline constexpr std::int32_t kQ = 8380417; // 2^23 - 2^13 + 1
inline constexpr int kD = 13;               // bits dropped from t
inline constexpr int kK = 6;                // rows of A
inline constexpr int kL = 5;                // columns of A
inline constexpr int kEta = 4;
inline constexpr int kTau = 49;             // nonzero coefficients of the challenge
inline constexpr int kBeta = kTau * kEta;   // 196
inline constexpr std::int32_t kGamma1 = 1 << 19;
inline constexpr std::int32_t kGamma2 = (kQ - 1) / 32;
inline constexpr int kOmega = 55;           // maximum number of hint bits

inline constexpr std::size_t kSeedBytes = 32;
inline constexpr std::size_t kCrhBytes = 64;
inline constexpr std::size_t kTrBytes = 64;
inline constexpr std::size_t kRndBytes = 32;
inline constexpr std::size_t kCTildeBytes = 48;

inline constexpr std::size_t kPolyT1Bytes = 320;  // 10 bits per coefficient
inline constexpr std::size_t kPolyT0Bytes = 416;  // 13 bits
inline constexpr std::size_t kPolyEtaBytes = 128; // 4 bits
inline constexpr std::size_t kPolyZBytes = 640;   // 20 bits
inline constexpr std::size_t kPolyW1Bytes = 128;  // 4 bits

inline constexpr std::size_t kPackedPublicKeyBytes = kSeedBytes + kK * kPolyT1Bytes;
inline constexpr std::size_t kPackedSecretKeyBytes =
    2 * kSeedBytes + kTrBytes + kL * kPolyEtaBytes + kK * kPolyEtaBytes + kK * kPolyT0Bytes;
inline constexpr std::size_t kPackedSignatureBytes = kCTildeBytes + kL * kPolyZBytes + kOmega + kK;

static_assert(kPackedPublicKeyBytes == 1952);
static_assert(kPackedSecretKeyBytes == 4032);
static_assert(kPackedSignatureBytes == 3309);

}  // namespace vorl::dilithium3::detail
