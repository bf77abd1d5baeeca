/*
 * Wraps libsecp256k1 for parsing keys, creating public keys, and signing and verifying ECDSA.
 * Inputs are checked for length and form before they reach the library, whose secret-key calls
 * take a bare pointer without a size. Secrets pass through is_valid_secret_key first, both for
 * public_key_of and for the two signing functions. A PublicKey remembers the form it was read in,
 * so serialize gives that form back.
 */
#include "bitcoin/keys.h"

#include <algorithm>

#include "bitcoin/bitcoin_error.h"
#include "bitcoin/secp_context.h"
#include "crypto/hex.h"

namespace vorl::bitcoin {

std::vector<std::uint8_t> PublicKey::serialize() const {
  std::vector<std::uint8_t> out(compressed_ ? 33 : 65);
  // In and out: the library reads the room available and writes back the length used.
  std::size_t len = out.size();
  (void)secp256k1_ec_pubkey_serialize(secp_context(), out.data(), &len, &key_,
                                      compressed_ ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
  return out;
}

std::vector<std::uint8_t> PublicKey::serialize_compressed() const {
  std::vector<std::uint8_t> out(33);
  std::size_t len = out.size();
  (void)secp256k1_ec_pubkey_serialize(secp_context(), out.data(), &len, &key_, SECP256K1_EC_COMPRESSED);
  return out;
}

Result<PublicKey> parse_public_key(std::span<const std::uint8_t> sec) {
  // libsecp256k1 also accepts the hybrid 0x06/0x07 encodings, which Bitcoin's policy refuses.
  const bool compressed = sec.size() == 33 && (sec[0] == 0x02 || sec[0] == 0x03);
  // The size is tested before the prefix, so sec[0] is not read from an empty span. The prefix
  // must also fit the size: 33 bytes starting with 0x04 are refused.
  const bool uncompressed = sec.size() == 65 && sec[0] == 0x04;
  if (!compressed && !uncompressed) return fail(BitcoinError::BadPublicKey);
  secp256k1_pubkey key;
  // Size and prefix say nothing about the point itself; this call refuses coordinates that are not
  // on the curve.
  if (!secp256k1_ec_pubkey_parse(secp_context(), &key, sec.data(), sec.size())) return fail(BitcoinError::BadPublicKey);
  return PublicKey(key, compressed);
}

Result<PublicKey> parse_public_key_hex(std::string_view hex) {
  const auto bytes = crypto::hex_decode(hex);
  if (!bytes) return fail(BitcoinError::BadPublicKey);
  return parse_public_key(*bytes);
}

bool is_valid_secret_key(std::span<const std::uint8_t> secret) {
  // The size must be tested first, because the library reads 32 bytes whatever the span holds.
  return secret.size() == 32 && secp256k1_ec_seckey_verify(secp_context(), secret.data()) == 1;
}

Result<PublicKey> public_key_of(std::span<const std::uint8_t> secret) {
  if (!is_valid_secret_key(secret)) return fail(BitcoinError::BadSecretKey);
  secp256k1_pubkey key;
  if (!secp256k1_ec_pubkey_create(secp_context(), &key, secret.data())) return fail(BitcoinError::BadSecretKey);
  return PublicKey(key, true);
}

Result<std::vector<std::uint8_t>> sign_der(std::span<const std::uint8_t> secret, const crypto::Hash256& digest) {
  if (!is_valid_secret_key(secret)) return fail(BitcoinError::BadSecretKey);
  secp256k1_ecdsa_signature sig;
  // A null nonce function selects RFC 6979; libsecp256k1 always returns the low-S form.
  if (!secp256k1_ecdsa_sign(secp_context(), &sig, digest.data(), secret.data(), nullptr, nullptr)) {
    return fail(BitcoinError::BadSecretKey);
  }
  // 72 bytes hold the largest DER form: 2 of header, then twice 2 of header and at most 33 of
  // number. The vector is cut to the real length afterwards.
  std::vector<std::uint8_t> der(72);
  std::size_t len = der.size();
  (void)secp256k1_ecdsa_signature_serialize_der(secp_context(), der.data(), &len, &sig);
  der.resize(len);
  return der;
}

Result<std::vector<std::uint8_t>> sign_der_fixed_size(std::span<const std::uint8_t> secret,
                                                      const crypto::Hash256& digest) {
  if (!is_valid_secret_key(secret)) return fail(BitcoinError::BadSecretKey);
  std::array<std::uint8_t, 32> counter{};
  // Ends only with a signature of the wanted shape or a library failure. Every try depends on the
  // inputs and `n` alone, so the result can be repeated.
  for (std::uint32_t n = 0;; ++n) {
    // The counter is written little-endian into the first 4 of its 32 bytes: n = 1 gives 01 00 00
    // 00, then zeros.
    for (int i = 0; i < 4; ++i) counter[i] = static_cast<std::uint8_t>(n >> (8 * i));
    secp256k1_ecdsa_signature sig;
    // The first try passes no extra entropy and so yields the same signature as sign_der; later
    // tries change the nonce through the counter.
    if (!secp256k1_ecdsa_sign(secp_context(), &sig, digest.data(), secret.data(), secp256k1_nonce_function_rfc6979,
                              n == 0 ? nullptr : counter.data())) {
      return fail(BitcoinError::BadSecretKey);
    }
    std::vector<std::uint8_t> der(72);
    std::size_t len = der.size();
    (void)secp256k1_ecdsa_signature_serialize_der(secp_context(), der.data(), &len, &sig);
    // The length alone is not enough: an R of 33 bytes with an S of 31 also makes 70. der[3] is
    // the length of R, so 0x20 there leaves 32 for S.
    if (len == 70 && der[3] == 0x20) {  // 0x30 0x44, 0x02 0x20 R, 0x02 0x20 S: neither padded nor short
      der.resize(len);
      return der;
    }
  }
}

bool verify_der(const PublicKey& key, const crypto::Hash256& digest, std::span<const std::uint8_t> der) {
  secp256k1_ecdsa_signature sig;
  if (!secp256k1_ecdsa_signature_parse_der(secp_context(), &sig, der.data(), der.size())) return false;
  // The parser is lax about some encodings; only the exact DER we were given counts.
  std::vector<std::uint8_t> again(72);
  std::size_t len = again.size();
  (void)secp256k1_ecdsa_signature_serialize_der(secp_context(), again.data(), &len, &sig);
  // The lengths are compared first, which keeps std::equal inside `again` when `der` is longer
  // than 72 bytes.
  if (len != der.size() || !std::equal(der.begin(), der.end(), again.begin())) return false;
  // The library's verify refuses a high S, so this call enforces the low-S rule as well as the
  // match with key and digest.
  return secp256k1_ecdsa_verify(secp_context(), &sig, digest.data(), &key.raw()) == 1;
}

}  // namespace vorl::bitcoin
