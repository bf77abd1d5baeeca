#include "bitcoin/address.h"

#include "bitcoin/bech32.h"
#include "crypto/ripemd160.h"
#include "crypto/sha2.h"

namespace vorl::bitcoin {

Result<std::string> p2wpkh_address(const PublicKey& key) {
  if (!key.compressed()) return fail("Clé non compressée");
  const auto program = hash160(key.serialize_compressed());
  return *segwit_encode(kTestnetHrp, 0, program);  // a 20-byte v0 program always encodes
}

std::string p2wsh_address(std::span<const std::uint8_t> script) {
  const Hash256 program = sha256(script);
  return *segwit_encode(kTestnetHrp, 0, program);  // a 32-byte v0 program always encodes
}

Result<std::vector<std::uint8_t>> script_pubkey_of(std::string_view address) {
  const auto wp = segwit_decode(kTestnetHrp, address);
  if (!wp) return fail("Adresse invalide");
  std::vector<std::uint8_t> script;
  script.push_back(wp->version == 0 ? 0x00 : static_cast<std::uint8_t>(0x50 + wp->version));
  script.push_back(static_cast<std::uint8_t>(wp->program.size()));
  script.insert(script.end(), wp->program.begin(), wp->program.end());
  return script;
}

}  // namespace vorl::bitcoin
