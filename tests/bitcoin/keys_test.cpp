/*
 * Checks public key parsing and ECDSA signing, with the curve's generator as the known key. Keys
 * go from hex to a key object and back in both the compressed and the full form. Signatures are
 * made from a fixed secret over the hashes of one-byte messages, then examined as DER bytes and
 * passed to verify_der. The plain signer must give a low S; the fixed-size signer must also give
 * the same length each time.
 */
#include "bitcoin/keys.h"

#include <gtest/gtest.h>

#include "crypto/hex.h"
#include "crypto/sha2.h"
#include "support/error_text.h"

namespace vorl::bitcoin {
namespace {

std::vector<std::uint8_t> unhex(const std::string& s) { return crypto::hex_decode(s).value(); }

// The secret key 1: its public key is the generator.
const std::string kOne = "0000000000000000000000000000000000000000000000000000000000000001";
// Prefix 02 stands for an even Y: the Y in kGFull ends in b8. Prefix 04 there announces both
// coordinates.
const std::string kG = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
const std::string kGFull =
    "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
    "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";

TEST(Keys, ParsesBothForms) {
  auto c = parse_public_key_hex(kG);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->compressed());
  EXPECT_EQ(crypto::hex_encode(c->serialize()), kG);
  auto u = parse_public_key_hex(kGFull);
  ASSERT_TRUE(u);
  EXPECT_FALSE(u->compressed());
  EXPECT_EQ(crypto::hex_encode(u->serialize()), kGFull);
  EXPECT_EQ(crypto::hex_encode(u->serialize_compressed()), kG);
  EXPECT_TRUE(parse_public_key_hex("0279BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798"));
  EXPECT_EQ(crypto::hex_encode(public_key_of(unhex(kOne)).value().serialize()), kG);
}

TEST(Keys, RefusesWhatIsNotAKey) {
  std::string hybrid = kGFull;
  // 06 is the hybrid prefix that fits an even Y, so the point itself is valid and the refusal must
  // come from the form alone.
  hybrid[1] = '6';
  // The entries cover wrong lengths, an odd number of digits, a non-hex character and unknown
  // prefixes. The last one has a well-formed prefix and length, but its X is larger than the field
  // prime.
  const std::string cases[] = {"",
                               "02",
                               kG + "00",
                               kG.substr(2),
                               "04" + kG.substr(2),
                               hybrid,
                               "zz" + kG.substr(2),
                               kG.substr(0, 65),
                               "05" + kG.substr(2),
                               "02ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"};
  for (const auto& hex : cases) {
    auto r = parse_public_key_hex(hex);
    ASSERT_FALSE(r) << hex;
    EXPECT_EQ(r.error(), "Clé publique invalide");
  }
}

TEST(Keys, SignaturesAreDeterministicLowSAndVerify) {
  const auto secret = unhex("619c45bbe49a7b75f1e1443841da444f04f3640e6d901fa789a8dbe8c67ced63");
  const auto pub = public_key_of(secret).value();
  for (int i = 0; i < 32; ++i) {
    const std::uint8_t msg[1] = {static_cast<std::uint8_t>(i)};
    const crypto::Hash256 digest = crypto::sha256(msg);
    const auto der = sign_der(secret, digest).value();
    // Signing twice must give the same bytes, so the nonce has to depend on the secret and digest,
    // not on fresh randomness.
    EXPECT_EQ(sign_der(secret, digest).value(), der);
    // S is the second integer: low S means its first significant byte is below 0x80.
    const std::size_t r_len = der[3];
    // DER reads 30, length, 02, R length, R, 02, S length, S. With a 32-byte R, the S length is at
    // 37 and S starts at 38.
    const std::size_t s_len = der[5 + r_len];
    const std::uint8_t s_first = der[6 + r_len];
    // DER puts 00 before an integer whose top bit is set. A high S therefore shows as 33 bytes
    // starting with 00, which the second condition excludes.
    EXPECT_TRUE(s_first < 0x80 && !(s_len == 33 && s_first == 0)) << crypto::hex_encode(der);
    EXPECT_TRUE(verify_der(pub, digest, der));
    auto trailing = der;
    trailing.push_back(0);
    EXPECT_FALSE(verify_der(pub, digest, trailing));
  }
  EXPECT_FALSE(sign_der(std::vector<std::uint8_t>(32, 0), crypto::Hash256{}));
  EXPECT_FALSE(sign_der(std::vector<std::uint8_t>(31, 1), crypto::Hash256{}));
  // This value is the order of the group; valid secrets run from 1 to one less.
  EXPECT_FALSE(public_key_of(unhex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141")));
}

TEST(Keys, FixedSizeSignaturesAreAlways70BytesAndVerify) {
  const auto secret = unhex("619c45bbe49a7b75f1e1443841da444f04f3640e6d901fa789a8dbe8c67ced63");
  const auto pub = public_key_of(secret).value();
  for (int i = 0; i < 64; ++i) {
    const std::uint8_t msg[1] = {static_cast<std::uint8_t>(i)};
    const crypto::Hash256 digest = crypto::sha256(msg);
    const auto der = sign_der_fixed_size(secret, digest).value();
    EXPECT_EQ(sign_der_fixed_size(secret, digest).value(), der);
    // 70 is 2 header bytes plus twice 2 + 32. A signature whose R has its top bit set would need
    // 71, so the signer has to arrive at another R for such digests.
    ASSERT_EQ(der.size(), 70u);
    // With R at 32 bytes and the total at 70, S must have 32 bytes too.
    EXPECT_EQ(der[3], 0x20);
    EXPECT_TRUE(verify_der(pub, digest, der));
  }
  EXPECT_FALSE(sign_der_fixed_size(std::vector<std::uint8_t>(32, 0), crypto::Hash256{}));
}

}  // namespace
}  // namespace vorl::bitcoin
