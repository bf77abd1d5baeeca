/*
 * Asks the CPU check once, when active_kernels() first initialises its function-local static, and
 * hands every later caller the same table without checking again.
 */
#include "crypto/mlkem/mlkem_kernels.h"

#include "crypto/cpu_features.h"

namespace vorl::mlkem768::detail {
namespace {

const Kernels& select_kernels() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  if (crypto::cpu_path_at_least(crypto::CpuPath::avx2)) return kAvx2Kernels;
#endif
  return kPortableKernels;
}

}  // namespace

const Kernels& active_kernels() noexcept {
  static const Kernels& chosen = select_kernels();
  return chosen;
}

}  // namespace vorl::mlkem768::detail
