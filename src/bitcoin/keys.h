// secp256k1 keys and ECDSA signatures as Bitcoin uses them (libsecp256k1).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <secp256k1.h>

#include "base/result.h"
#include "crypto/sha2.h"

namespace vorl::bitcoin {

// A valid curve point, remembering whether it was written compressed (33 bytes) or not (65).
class PublicKey {
 public:
  // The key in the form it was parsed or created in.
  [[nodiscard]] std::vector<std::uint8_t> serialize() const;
  // The 33-byte compressed SEC form.
  [[nodiscard]] std::vector<std::uint8_t> serialize_compressed() const;
  [[nodiscard]] bool compressed() const { return compressed_; }
  [[nodiscard]] const secp256k1_pubkey& raw() const { return key_; }

  PublicKey(const secp256k1_pubkey& key, bool compressed) : key_(key), compressed_(compressed) {}

 private:
  secp256k1_pubkey key_;
  bool compressed_;
};

// Parses a SEC public key: 33 bytes (0x02/0x03 prefix) or 65 bytes (0x04 prefix) of a point on
// the curve. Fails with BitcoinError::BadPublicKey for anything else (hybrid 0x06/0x07 forms too).
[[nodiscard]] Result<PublicKey> parse_public_key(std::span<const std::uint8_t> sec);

// Same, from hexadecimal text (either case).
[[nodiscard]] Result<PublicKey> parse_public_key_hex(std::string_view hex);

// True when `secret` is 32 bytes holding a number in [1, n-1].
[[nodiscard]] bool is_valid_secret_key(std::span<const std::uint8_t> secret);

// The compressed public key of `secret`. Fails with BitcoinError::BadSecretKey when the secret is
// not a valid key.
[[nodiscard]] Result<PublicKey> public_key_of(std::span<const std::uint8_t> secret);

// ECDSA signature of the 32-byte `digest` under `secret`, DER-encoded, low S, with the
// deterministic RFC 6979 nonce: the same inputs always give the same bytes. Fails with
// BitcoinError::BadSecretKey when the secret is not a valid key.
[[nodiscard]] Result<std::vector<std::uint8_t>> sign_der(std::span<const std::uint8_t> secret,
                                                         const crypto::Hash256& digest);

// Same, but always 70 DER bytes (R and S each 32 bytes, high bit clear): RFC 6979 with a
// counter as extra entropy, counted up until the signature has that size (about two tries).
// Still deterministic. For transactions whose fee must match their signed size exactly.
[[nodiscard]] Result<std::vector<std::uint8_t>> sign_der_fixed_size(std::span<const std::uint8_t> secret,
                                                                    const crypto::Hash256& digest);

// True when `der` is a strict-DER, low-S signature of `digest` by `key`.
[[nodiscard]] bool verify_der(const PublicKey& key, const crypto::Hash256& digest, std::span<const std::uint8_t> der);

}  // namespace vorl::bitcoin
