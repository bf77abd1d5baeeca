// Coefficient-wise Dilithium3 operations on whole polynomials, chosen once per process: an
// AVX2 build of the loops where the CPU has it (and VORL_CRYPTO_PORTABLE is unset), the
// portable build otherwise. Internal to the Dilithium3 implementation; callers use the
// functions of dilithium3_poly.h and dilithium3_rounding.h, which go through this table.
#pragma once

#include <cstdint>

#include "crypto/dilithium/dilithium3_poly.h"

namespace vorl::dilithium3::detail {

struct CoeffKernels {
  void (*reduce)(Poly&);
  void (*caddq)(Poly&);
  void (*add)(Poly&, const Poly&, const Poly&);
  void (*sub)(Poly&, const Poly&, const Poly&);
  void (*shiftl)(Poly&);
  std::int32_t (*over)(const Poly&, std::int32_t bound);  // negative when some |c| >= bound
  void (*power2round)(Poly& t1, Poly& t0, const Poly& a);
  void (*decompose)(Poly& a1, Poly& a0, const Poly& a);
  unsigned (*make_hint)(Poly& h, const Poly& a0, const Poly& a1);
  void (*use_hint)(Poly& a, const Poly& h);
};

// The table in use, and the portable one (tests compare the two bit for bit).
[[nodiscard]] const CoeffKernels& coeff_kernels();
[[nodiscard]] const CoeffKernels& coeff_kernels_portable();

}  // namespace vorl::dilithium3::detail
