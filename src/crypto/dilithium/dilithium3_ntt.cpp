/*
 * Routes the four public transform functions to one set of kernels picked at run time. The first
 * call through any of them fills a function pointer table, AVX2 if the CPU check passes on x86-64
 * and portable otherwise, and later calls reuse it. The portable versions are thin wrappers over
 * the shared kernel bodies and stay callable directly.
 */
#include "crypto/dilithium/dilithium3_ntt.h"

#include "crypto/cpu_features.h"
#include "crypto/dilithium/dilithium3_ntt_kernels.h"

namespace vorl::dilithium3::detail {

#if defined(__x86_64__)
// Defined in dilithium3_ntt_avx2.cpp; called only when the CPU has AVX2.
void ntt_avx2(Poly& a);
void invntt_tomont_avx2(Poly& a);
void pointwise_montgomery_avx2(Poly& r, const Poly& a, const Poly& b);
void matrix_multiply_avx2(PolyVecK& t, const Matrix& a, const PolyVecL& v);
#endif

void ntt_portable(Poly& a) { kernel_ntt(a.c); }
void invntt_tomont_portable(Poly& a) { kernel_invntt_tomont(a.c); }
void pointwise_montgomery_portable(Poly& r, const Poly& a, const Poly& b) { kernel_pointwise(r.c, a.c, b.c); }
void matrix_multiply_portable(PolyVecK& t, const Matrix& a, const PolyVecL& v) {
  // Each row of A gives one output polynomial, reduced once per coefficient.
  for (int i = 0; i < kK; ++i) kernel_row(t[i].c, a[i], v);
}

namespace {

struct Kernels {
  void (*ntt)(Poly&);
  void (*invntt_tomont)(Poly&);
  void (*pointwise)(Poly&, const Poly&, const Poly&);
  void (*matrix_multiply)(PolyVecK&, const Matrix&, const PolyVecL&);
};

Kernels choose_kernels() {
#if defined(__x86_64__)
  if (crypto::cpu_path_at_least(crypto::CpuPath::avx2)) {
    return {ntt_avx2, invntt_tomont_avx2, pointwise_montgomery_avx2, matrix_multiply_avx2};
  }
#endif
  return {ntt_portable, invntt_tomont_portable, pointwise_montgomery_portable, matrix_multiply_portable};
}

const Kernels& kernels() {
  // Initialised on first use, which the language makes thread-safe, so one choice holds for the
  // whole process.
  static const Kernels chosen = choose_kernels();
  return chosen;
}

}  // namespace

void ntt(Poly& a) { kernels().ntt(a); }

void invntt_tomont(Poly& a) { kernels().invntt_tomont(a); }

void pointwise_montgomery(Poly& r, const Poly& a, const Poly& b) { kernels().pointwise(r, a, b); }

void matrix_multiply(PolyVecK& t, const Matrix& a, const PolyVecL& v) { kernels().matrix_multiply(t, a, v); }

}  // namespace vorl::dilithium3::detail
