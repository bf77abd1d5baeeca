/*
 * Turns keys and scripts into testnet addresses, and addresses back into the output scripts that
 * pay to them. Encoding hashes the input into a witness program and hands it to the segwit codec.
 * Both decoding functions build segwit outputs through witness_script; they differ in the prefixes
 * they accept and in the fallback to Base58Check.
 */
#include "bitcoin/address.h"

#include <algorithm>

#include "bitcoin/base58.h"
#include "bitcoin/bech32.h"
#include "bitcoin/bitcoin_error.h"
#include "bitcoin/script.h"
#include "crypto/ripemd160.h"
#include "crypto/sha2.h"

namespace vorl::bitcoin {

Result<std::string> p2wpkh_address(const PublicKey& key) {
  if (!key.compressed()) return fail(BitcoinError::UncompressedKey);
  const auto program = crypto::hash160(key.serialize_compressed());
  return *segwit_encode(kTestnetHrp, 0, program);  // a 20-byte v0 program always encodes
}

std::string p2wsh_address(std::span<const std::uint8_t> script) {
  const crypto::Hash256 program = crypto::sha256(script);
  return *segwit_encode(kTestnetHrp, 0, program);  // a 32-byte v0 program always encodes
}

namespace {

std::vector<std::uint8_t> witness_script(const WitnessProgram& wp) {
  // Sized up front (GCC 12 warns about the regrowth of a two-byte vector).
  std::vector<std::uint8_t> script(2 + wp.program.size());
  // Version 0 is OP_0, which is 0x00 and not 0x50; versions 1 to 16 follow on as 0x51 to 0x60. A
  // 20-byte version 0 program gives 00 14 and then the program, 22 bytes in all.
  script[0] = wp.version == 0 ? 0x00 : static_cast<std::uint8_t>(0x50 + wp.version);
  script[1] = static_cast<std::uint8_t>(wp.program.size());
  std::copy(wp.program.begin(), wp.program.end(), script.begin() + 2);
  return script;
}

}  // namespace

Result<std::vector<std::uint8_t>> script_pubkey_of(std::string_view address) {
  const auto wp = segwit_decode(kTestnetHrp, address);
  if (!wp) return fail(BitcoinError::BadAddress);
  return witness_script(*wp);
}

Result<std::vector<std::uint8_t>> script_pubkey_of_any_network(std::string_view address) {
  for (std::string_view hrp : {"bc", "tb", "bcrt"}) {
    if (auto wp = segwit_decode(hrp, address)) return witness_script(*wp);
  }
  const auto payload = base58check_decode(address);
  // One version byte and a 20-byte hash; the checksum is already removed.
  if (!payload || payload->size() != 21) return fail(BitcoinError::BadAddress);
  const std::uint8_t version = (*payload)[0];
  const std::span<const std::uint8_t> hash(payload->data() + 1, 20);
  ScriptBuilder b;
  // Mainnet and testnet versions give the same script, so the network is lost here: a caller that
  // cares must test the address itself.
  if (version == 0x00 || version == 0x6f) {
    b.op(OP_DUP).op(OP_HASH160).push(hash).op(OP_EQUALVERIFY).op(OP_CHECKSIG);
  } else if (version == 0x05 || version == 0xc4) {
    b.op(OP_HASH160).push(hash).op(OP_EQUAL);
  } else {
    return fail(BitcoinError::BadAddress);
  }
  return b.take();
}

}  // namespace vorl::bitcoin
