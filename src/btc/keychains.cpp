/*
 * Turns a hex seed into the BIP-84 testnet account and answers for addresses and keys from it. The
 * master key is walked to the account, which splits into two branches, each held as a private and
 * a public key. Addresses come from the public copies and secrets from the private ones, so both
 * agree for the same chain and index.
 */
#include "btc/keychains.h"

#include "bitcoin/address.h"
#include "btc/btc_error.h"
#include "crypto/hex.h"

namespace vorl::btc {

using namespace vorl::bitcoin;

Result<Keychains> Keychains::from_seed_hex(std::string_view master_seed_hex) {
  auto decoded = crypto::hex_decode(master_seed_hex);
  if (!decoded) return fail(BtcError::BadSeed);
  crypto::SecureBytes seed(std::move(*decoded));
  auto master = master_key_from_any_seed(std::span<const std::uint8_t>(seed.data(), seed.size()));
  if (!master) return fail(std::move(master.error()));
  Keychains k;
  k.master_ = std::move(*master);
  const std::uint32_t account[] = {84 | kHardened, 1 | kHardened, 0 | kHardened};
  auto acct = derive_path(k.master_, account);
  if (!acct) return fail(std::move(acct.error()));
  for (std::uint32_t c = 0; c < 2; ++c) {
    // c doubles as the Chain value, so chains_[1] is the Change branch that the casts below
    // select.
    auto chain = derive_child(*acct, c);
    if (!chain) return fail(std::move(chain.error()));
    // The public half must be taken first, because the next line moves the private key away.
    k.public_chains_[c] = neuter(*chain);
    k.chains_[c] = std::move(*chain);
  }
  return k;
}

std::string Keychains::descriptor(Chain chain) const {
  std::string master = to_tprv(master_);
  std::string text = "wpkh(" + master + "/84'/1'/0'/" + std::to_string(static_cast<int>(chain)) + "/*)";
  crypto::secure_wipe(master);
  return text;
}

Result<WalletAddress> Keychains::address(Chain chain, std::uint32_t index) const {
  // BIP-32 has no public derivation for hardened indexes, so index must stay below 2^31.
  auto child = derive_child(public_chains_[static_cast<int>(chain)], index);
  if (!child) return fail(std::move(child.error()));
  auto key = parse_public_key(child->key);
  if (!key) return fail(std::move(key.error()));
  auto text = p2wpkh_address(*key);
  if (!text) return fail(std::move(text.error()));
  auto script = script_pubkey_of(*text);
  if (!script) return fail(std::move(script.error()));
  return WalletAddress{chain, index, std::move(*text), std::move(*script), std::move(child->key)};
}

Result<crypto::SecureBytes> Keychains::secret(Chain chain, std::uint32_t index) const {
  auto child = derive_child(chains_[static_cast<int>(chain)], index);
  if (!child) return fail(std::move(child.error()));
  return std::move(child->secret);
}

}  // namespace vorl::btc
