// Internal: the vectorisable inner loops of ML-KEM (transform, base
// multiplication, compression, noise sampling, decompression), one table of
// entry points per instruction set. The table is chosen once at run time:
// AVX2 when the CPU has it, else plain C++ that runs on any machine. Both
// give identical results.
#ifndef VORL_CRYPTO_MLKEM_KERNELS_H
#define VORL_CRYPTO_MLKEM_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "crypto/mlkem/mlkem_params.h"

namespace vorl::mlkem768::detail {

struct Kernels {
  void (*ntt)(Poly&) noexcept;
  void (*invntt_tomont)(Poly&) noexcept;
  void (*basemul_acc)(Poly&, const Poly*, const Poly*, int) noexcept;
  void (*compress)(std::uint16_t* out, const Poly&, int d) noexcept;
  void (*cbd2)(Poly&, const std::uint8_t* buf128) noexcept;
  void (*decompress10)(Poly&, const std::uint8_t* in320) noexcept;
    // The 16x16 transpose that maps standard order to internal order and back.
  void (*transpose)(Poly&) noexcept;
    // ByteEncode_12 of the canonical representatives; ByteDecode_12 with each
    // value reduced mod q; whether every 12-bit value is below q.
  void (*encode12)(std::uint8_t* out384, const Poly&) noexcept;
  void (*decode12)(Poly&, const std::uint8_t* in384) noexcept;
  bool (*decode12_is_canonical)(const std::uint8_t* in384) noexcept;
    // Rejection sampling of public matrix entries: appends to out.c[filled..]
    // the 12-bit values of buf below q, in order, until 256; returns the new count.
  int (*rej_uniform)(Poly& out, int filled, const std::uint8_t* buf, std::size_t len) noexcept;
    // ByteEncode_10 of 256 values below 2^10 (the output of compress with d = 10).
  void (*encode10)(std::uint8_t* out320, const std::uint16_t* in) noexcept;
    // Each coefficient times 2^16 mod q, magnitude below q.
  void (*tomont)(Poly&) noexcept;
};

extern const Kernels kPortableKernels;

// The plain rejection sampler, which the AVX2 one finishes with near the end
// of a polynomial or a buffer.
[[nodiscard]] int rej_uniform_portable(Poly& out, int filled, const std::uint8_t* buf, std::size_t len) noexcept;
#if defined(__x86_64__) || defined(__i386__)
extern const Kernels kAvx2Kernels;
#endif

// The table in use on this CPU (chosen on first call; thread-safe).
[[nodiscard]] const Kernels& active_kernels() noexcept;

}  // namespace vorl::mlkem768::detail

#endif  // VORL_CRYPTO_MLKEM_KERNELS_H
