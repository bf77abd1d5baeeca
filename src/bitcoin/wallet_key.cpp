/*
 * Derives the wallet's key pair from a seed in three steps, master key, path and public key,
 * passing on the error of the first step that fails.
 */
#include "bitcoin/wallet_key.h"

#include "bitcoin/bip32.h"

namespace vorl::bitcoin {

Result<WalletKey> wallet_key_from_seed(std::span<const std::uint8_t> seed) {
  auto master = master_key_from_seed(seed);
  if (!master) return fail(std::move(master.error()));
  // Only the first three levels are hardened; the last two are plain indexes.
  static constexpr std::uint32_t kPath[] = {84 | kHardened, 1 | kHardened, 0 | kHardened, 0, 0};
  auto key = derive_path(*master, kPath);
  if (!key) return fail(std::move(key.error()));
  auto pub = public_key_of(std::span(key->secret.data(), key->secret.size()));
  if (!pub) return fail(std::move(pub.error()));
  return WalletKey{std::move(key->secret), *pub};
}

}  // namespace vorl::bitcoin
