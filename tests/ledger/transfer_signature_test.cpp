// The sender's signature over a transfer, against the reference Dilithium3 vectors.
#include "ledger/transfer_signature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "crypto/dilithium/dilithium3.h"
#include "crypto/hex.h"
#include "ledger/spend.h"
#include "support/error_text.h"
#include "support/vectors.h"

namespace {

using namespace vorl;

// The span borrows the string's bytes, so the string must outlive it.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The reference case that signs "[]1000", the message of a transfer without outputs.
TEST(TransferSignature, MatchesTheReferenceSignedMessage) {
  const auto file = test::load_vector_file("dilithium3-ipd.json");
  // Without this flag a vector file lacking the "[]1000" case would pass with nothing compared.
  bool found = false;
  for (const auto& c : file.at("cases")) {
    const auto msg = crypto::hex_decode(c.at("msg").get<std::string>());
    ASSERT_TRUE(msg.has_value());
    if (std::string(msg->begin(), msg->end()) != "[]1000") continue;
    found = true;
    const auto sk = ledger::decode_dilithium_secret(c.at("sk").get<std::string>());
    ASSERT_TRUE(sk.has_value()) << sk.error();
    const auto got = ledger::sign_transfer("[]1000", {sk->data(), sk->size()});
    ASSERT_TRUE(got.has_value()) << got.error();
    // The result is the signature followed by the message, all in hex: the 6 bytes of "[]1000" add
    // 12 digits. Comparing with a stored signature works only while signing is deterministic, so
    // randomised signing would break this test.
    EXPECT_EQ(*got, c.at("sig").get<std::string>() + crypto::hex_encode(*msg));
  }
  EXPECT_TRUE(found);
}

TEST(TransferSignature, SignedMessageOpensUnderThePublicKey) {
  std::array<std::uint8_t, 32> seed{};
  seed.fill(0x17);
  const auto keys = dilithium3::keygen_from_seed(seed);
  const std::string m = "[TransactionOutput { stealth_address: \"pq_vorl_00\" }]1000";
  const auto got = ledger::sign_transfer(m, {keys.secret_key.data(), keys.secret_key.size()});
  ASSERT_TRUE(got.has_value());
  // 3309 signature bytes come before the message, and each byte takes two hex digits.
  ASSERT_EQ(got->size(), 2 * (3309 + m.size()));
  EXPECT_TRUE(got->ends_with(crypto::hex_encode(bytes_of(m))));
  EXPECT_TRUE(std::none_of(got->begin(), got->end(), [](char ch) { return ch >= 'A' && ch <= 'F'; }));
  // Opening returns the message only if the signature verifies, so this also proves that the two
  // halves are joined in the order the verifier expects.
  const auto opened = dilithium3::open(keys.public_key, *crypto::hex_decode(*got));
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(std::string(opened->begin(), opened->end()), m);
}

TEST(TransferSignature, MalformedKeyIsAnErrorText) {
  // 4031 and 4033 sit one byte either side of the required 4032, so the length must match exactly;
  // a longer key is not cut down.
  for (const std::size_t len : {std::size_t{0}, std::size_t{16}, std::size_t{4031}, std::size_t{4033}}) {
    const std::vector<std::uint8_t> key(len, 0);
    const auto got = ledger::sign_transfer("[]1000", key);
    ASSERT_FALSE(got.has_value()) << len;
    EXPECT_EQ(got.error(), "❌ Clé Dilithium invalide");
  }
  // Right size, but the packed secret coefficients are out of range.
  const std::vector<std::uint8_t> junk(4032, 0xff);
  const auto junk_signed = ledger::sign_transfer("[]1000", junk);
  ASSERT_FALSE(junk_signed.has_value());
  EXPECT_EQ(junk_signed.error(), "❌ Clé Dilithium invalide");
}

TEST(DecodeDilithiumSecret, RefusesAnythingButHexOf4032Bytes) {
  const std::string good(8064, 'a');
  // Taken in order: empty, not hex, an odd digit count, 4031 bytes, 4033 bytes, then two texts of
  // exactly 8064 characters. Those last two have the right length, so only the "g" or the space
  // can get them refused.
  const std::string cases[] = {
      "", "zz", good.substr(1), good.substr(2), good + "aa", "g" + good.substr(1), good.substr(0, 8062) + " a"};
  for (const auto& text : cases) {
    const auto got = ledger::decode_dilithium_secret(text);
    ASSERT_FALSE(got.has_value()) << text.size();
    EXPECT_EQ(got.error(), "❌ Clé Dilithium invalide");
  }
  // Upper-case digits are accepted: "AA" decodes to 0xaa, the same byte as "aa".
  const auto upper = ledger::decode_dilithium_secret(std::string(8064, 'A'));
  ASSERT_TRUE(upper.has_value());
  EXPECT_EQ(upper->size(), 4032u);
  EXPECT_EQ((*upper)[0], 0xaa);
}

}  // namespace
