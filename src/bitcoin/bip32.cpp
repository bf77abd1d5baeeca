/*
 * Derives BIP-32 keys and converts them to and from their Base58Check texts. A seed becomes a
 * master key through HMAC-SHA-512, and derive_path then walks the index list that parse_path
 * produces, with one derive_child call per step. neuter turns a private key into its public
 * counterpart, from which the other derive_child overload can go on without the secret, for normal
 * indices only. The text functions build or read one 78-byte record and leave the checksum to the
 * Base58Check code.
 */
#include "bitcoin/bip32.h"

#include <charconv>
#include <cstring>

#include "bitcoin/base58.h"
#include "bitcoin/bitcoin_error.h"
#include "bitcoin/secp_context.h"
#include "crypto/hmac.h"
#include "crypto/ripemd160.h"

namespace vorl::bitcoin {
namespace {

constexpr std::uint32_t kTestnetPrivate = 0x04358394u;
constexpr std::uint32_t kTestnetPublic = 0x043587CFu;
// 4 version + 1 depth + 4 parent fingerprint + 4 child number + 32 chain code + 33 key bytes = 78.
constexpr std::size_t kSerializedSize = 78;

// Most significant byte first: 0x04358394 is appended as 04 35 83 94. The shift is signed because
// the loop ends when it reaches -8.
void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The bytes are widened before the shift: a plain byte would promote to int, where 0x80 << 24 does
// not fit. The caller must supply four readable bytes.
std::uint32_t get_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The temporary digest lives until the end of the full expression, so the pointer into it is still
// valid while get_be32 reads.
std::uint32_t fingerprint(std::span<const std::uint8_t> compressed_key) {
  return get_be32(crypto::hash160(compressed_key).data());
}

// Lays out the 45 bytes that both text forms share; the caller appends the 33 key bytes.
std::vector<std::uint8_t> header(std::uint32_t version, std::uint8_t depth, std::uint32_t parent, std::uint32_t child,
                                 std::span<const std::uint8_t> chain_code) {
  std::vector<std::uint8_t> out;
  // Room for the whole record, so that to_tprv can append the secret without a reallocation that
  // would leave an unwiped copy behind.
  out.reserve(kSerializedSize);
  put_be32(out, version);
  out.push_back(depth);
  put_be32(out, parent);
  put_be32(out, child);
  out.insert(out.end(), chain_code.begin(), chain_code.end());
  return out;
}

// An empty vector stands for an invalid secret: derive_child tests for it, and neuter passes it on
// as an empty key.
std::vector<std::uint8_t> compressed_public(std::span<const std::uint8_t> secret) {
  auto key = public_key_of(secret);
  return key ? key->serialize_compressed() : std::vector<std::uint8_t>{};
}

}  // namespace

Result<ExtendedPrivateKey> master_key_from_seed(std::span<const std::uint8_t> seed) {
  if (seed.size() < 16 || seed.size() > 64) return fail(BitcoinError::BadSeed);
  return master_key_from_any_seed(seed);
}

Result<ExtendedPrivateKey> master_key_from_any_seed(std::span<const std::uint8_t> seed) {
  static constexpr char kKey[] = "Bitcoin seed";
  // sizeof counts the literal's terminating zero, so one is taken off: the HMAC key is the 12
  // characters alone.
  auto i = crypto::hmac_sha512(std::span(reinterpret_cast<const std::uint8_t*>(kKey), sizeof kKey - 1), seed);
  // Depth, parent fingerprint and child number keep their zero defaults, which is how BIP-32 marks
  // a master key.
  ExtendedPrivateKey key;
  key.secret = crypto::SecureBytes(i.data(), 32);
  key.chain_code = crypto::SecureBytes(i.data() + 32, 32);
  // Wiped before the validity test, so that the failing return is covered as well.
  crypto::secure_wipe(i.data(), i.size());
  if (!is_valid_secret_key(std::span(key.secret.data(), key.secret.size()))) return fail(BitcoinError::BadSeed);
  return key;
}

Result<ExtendedPrivateKey> derive_child(const ExtendedPrivateKey& parent, std::uint32_t index) {
  // The depth is one byte: 255 + 1 would wrap to 0, the depth of a master key.
  if (parent.depth == 255) return fail(BitcoinError::BadDerivation);
  const std::span<const std::uint8_t> parent_secret(parent.secret.data(), parent.secret.size());
  const std::vector<std::uint8_t> parent_public = compressed_public(parent_secret);
  if (parent_public.empty()) return fail(BitcoinError::BadDerivation);

  crypto::SecureBytes data;
  // Both branches leave 33 bytes of key material and room for the index, 37 in all. A hardened
  // child hashes 0x00 and the secret, so it cannot be derived from the public key; a normal child
  // hashes the compressed public key, which the public overload can do too.
  if (index >= kHardened) {
    data = crypto::SecureBytes(37);
    data[0] = 0;
    std::memcpy(data.data() + 1, parent.secret.data(), 32);
  } else {
    data = crypto::SecureBytes(parent_public.data(), parent_public.size());
    data.resize(37);
  }
  // The index goes big-endian into bytes 33 to 36: 0x80000054 is written as 80 00 00 54.
  for (int k = 0; k < 4; ++k) data[33 + k] = static_cast<std::uint8_t>(index >> (24 - 8 * k));
  auto i = crypto::hmac_sha512(std::span(parent.chain_code.data(), parent.chain_code.size()),
                               std::span(data.data(), data.size()));

  ExtendedPrivateKey child;
  child.depth = static_cast<std::uint8_t>(parent.depth + 1);
  child.parent_fingerprint = fingerprint(parent_public);
  child.child_number = index;
  // Starts as the parent's secret because the tweak below is added in place, giving (left half +
  // parent secret) mod n.
  child.secret = parent.secret;
  child.chain_code = crypto::SecureBytes(i.data() + 32, 32);
  // Fails when IL >= n or the sum is zero: BIP-32 declares such a child invalid.
  const int ok = secp256k1_ec_seckey_tweak_add(secp_context(), child.secret.data(), i.data());
  crypto::secure_wipe(i.data(), i.size());
  if (!ok) return fail(BitcoinError::BadDerivation);
  return child;
}

Result<ExtendedPublicKey> derive_child(const ExtendedPublicKey& parent, std::uint32_t index) {
  if (parent.depth == 255 || index >= kHardened) return fail(BitcoinError::BadDerivation);
  auto key = parse_public_key(parent.key);
  // The key bytes are hashed as given, for the HMAC and for the fingerprint, so a 65-byte form of
  // the same point would lead to another child.
  if (!key || !key->compressed()) return fail(BitcoinError::BadPublicKey);
  std::vector<std::uint8_t> data = parent.key;
  for (int k = 0; k < 4; ++k) data.push_back(static_cast<std::uint8_t>(index >> (24 - 8 * k)));
  const auto i = crypto::hmac_sha512(parent.chain_code, data);
  // A copy, since the tweak changes it in place. Adding left half * G to the parent point gives
  // the public key of the secret that private derivation finds for the same index.
  secp256k1_pubkey point = key->raw();
  if (!secp256k1_ec_pubkey_tweak_add(secp_context(), &point, i.data())) return fail(BitcoinError::BadDerivation);

  ExtendedPublicKey child;
  child.depth = static_cast<std::uint8_t>(parent.depth + 1);
  child.parent_fingerprint = fingerprint(parent.key);
  child.child_number = index;
  std::memcpy(child.chain_code.data(), i.data() + 32, 32);
  child.key = PublicKey(point, true).serialize_compressed();
  return child;
}

Result<std::vector<std::uint32_t>> parse_path(std::string_view path) {
  if (path.empty() || path[0] != 'm') return fail(BitcoinError::BadPath);
  path.remove_prefix(1);
  std::vector<std::uint32_t> steps;
  while (!path.empty()) {
    if (path[0] != '/') return fail(BitcoinError::BadPath);
    path.remove_prefix(1);
    std::uint32_t value = 0;
    // from_chars takes no sign or white space for an unsigned value and reports overflow. "m/"
    // fails here because no digit follows the slash.
    const auto [end, ec] = std::from_chars(path.data(), path.data() + path.size(), value);
    if (ec != std::errc() || end == path.data() || value >= kHardened) return fail(BitcoinError::BadPath);
    path.remove_prefix(static_cast<std::size_t>(end - path.data()));
    // The value is below 2^31 at this point, so the top bit is free for the mark: "84'" becomes
    // 0x54 | 0x80000000 = 0x80000054.
    if (!path.empty() && (path[0] == '\'' || path[0] == 'h' || path[0] == 'H')) {
      value |= kHardened;
      path.remove_prefix(1);
    }
    steps.push_back(value);
  }
  return steps;
}

Result<ExtendedPrivateKey> derive_path(const ExtendedPrivateKey& root, std::span<const std::uint32_t> path) {
  // An empty path, which parse_path returns for "m", yields a copy of the root.
  ExtendedPrivateKey key = root;
  for (const std::uint32_t index : path) {
    auto next = derive_child(key, index);
    if (!next) return fail(std::move(next.error()));
    key = std::move(*next);
  }
  return key;
}

ExtendedPublicKey neuter(const ExtendedPrivateKey& key) {
  ExtendedPublicKey pub;
  pub.depth = key.depth;
  pub.parent_fingerprint = key.parent_fingerprint;
  pub.child_number = key.child_number;
  std::memcpy(pub.chain_code.data(), key.chain_code.data(), 32);
  pub.key = compressed_public(std::span(key.secret.data(), key.secret.size()));
  return pub;
}

std::string to_tprv(const ExtendedPrivateKey& key) {
  auto data = header(kTestnetPrivate, key.depth, key.parent_fingerprint, key.child_number,
                     std::span(key.chain_code.data(), key.chain_code.size()));
  // The zero byte pads the 32-byte secret to the 33 bytes a compressed public key takes, so both
  // forms have the same length.
  data.push_back(0);
  data.insert(data.end(), key.secret.begin(), key.secret.end());
  std::string text = base58check_encode(data);
  crypto::secure_wipe(data);
  return text;
}

std::string to_tpub(const ExtendedPublicKey& key) {
  auto data = header(kTestnetPublic, key.depth, key.parent_fingerprint, key.child_number, key.chain_code);
  data.insert(data.end(), key.key.begin(), key.key.end());
  return base58check_encode(data);
}

Result<ExtendedPrivateKey> parse_tprv(std::string_view text) {
  auto data = base58check_decode(text);
  if (!data) return fail(BitcoinError::BadExtendedKey);
  crypto::SecureBytes bytes(std::move(*data));
  // The length is tested first because the reads after it depend on it. Byte 45 is the pad that
  // to_tprv writes before the secret.
  if (bytes.size() != kSerializedSize || get_be32(bytes.data()) != kTestnetPrivate || bytes[45] != 0) {
    return fail(BitcoinError::BadExtendedKey);
  }
  ExtendedPrivateKey key;
  key.depth = bytes[4];
  key.parent_fingerprint = get_be32(bytes.data() + 5);
  key.child_number = get_be32(bytes.data() + 9);
  // The chain code starts at 4 + 1 + 4 + 4 = 13 and ends at 44; the secret follows the pad, in
  // bytes 46 to 77.
  key.chain_code = crypto::SecureBytes(bytes.data() + 13, 32);
  key.secret = crypto::SecureBytes(bytes.data() + 46, 32);
  if (!is_valid_secret_key(std::span(key.secret.data(), key.secret.size()))) return fail(BitcoinError::BadExtendedKey);
  return key;
}

}  // namespace vorl::bitcoin
