/*
 * Pins Dilithium3 key generation, signing, verification and opening to recorded vectors, then
 * checks that altered, mis-sized or non-canonical input is refused. The vector test runs on its
 * own, while the fixture tests share one key pair, message and signature made once for the suite.
 * Those tests copy a shared value before changing it, so they may run in any order. The last test
 * swaps the fixed seeds for freshly generated keys.
 */
#include "crypto/dilithium/dilithium3.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/hex.h"
#include "support/vectors.h"

namespace {

namespace d3 = vorl::dilithium3;

// A bad string records a failure without stopping the caller, which carries on with an empty
// vector. For a seed, the size assertion in ReferenceVectors then ends the test before a 32-byte
// span is formed.
std::vector<std::uint8_t> unhex(const std::string& text) {
  auto bytes = vorl::crypto::hex_decode(text);
  EXPECT_TRUE(bytes.has_value()) << "bad hex in vector file";
  return bytes.value_or(std::vector<std::uint8_t>{});
}

// The span borrows the key's bytes, so the pair must outlive it.
std::span<const std::uint8_t> secret_span(const d3::KeyPair& kp) {
  return {kp.secret_key.data(), kp.secret_key.size()};
}

std::array<std::uint8_t, 32> seed_of(std::uint8_t fill) {
  std::array<std::uint8_t, 32> seed;
  seed.fill(fill);
  return seed;
}

TEST(Dilithium3, ReferenceVectors) {
  const auto file = vorl::test::load_vector_file("dilithium3-ipd.json");
  ASSERT_EQ(file.at("cases").size(), 5U);
  for (const auto& c : file.at("cases")) {
    const auto seed = unhex(c.at("seed"));
    const auto pk = unhex(c.at("pk"));
    const auto sk = unhex(c.at("sk"));
    const auto msg = unhex(c.at("msg"));
    const auto sig = unhex(c.at("sig"));
    ASSERT_EQ(seed.size(), 32U);
    SCOPED_TRACE("seed " + c.at("seed").get<std::string>());

    // A fixed-extent span needs exactly 32 bytes behind it, which the size assertion above has
    // established.
    const auto kp = d3::keygen_from_seed(std::span<const std::uint8_t, 32>(seed.data(), 32));
    EXPECT_EQ(vorl::crypto::hex_encode(kp.public_key), c.at("pk").get<std::string>());
    EXPECT_EQ(vorl::crypto::hex_encode(secret_span(kp)), c.at("sk").get<std::string>());

    // Signing uses the file's secret key instead of the generated one, so a key generation
    // mismatch does not spill over into the signature check. Comparing bytes works only because
    // signing is deterministic.
    const auto mine = d3::sign(sk, msg);
    ASSERT_TRUE(mine.has_value());
    EXPECT_EQ(vorl::crypto::hex_encode(*mine), c.at("sig").get<std::string>());
    EXPECT_TRUE(d3::verify(pk, msg, sig));

    // A signed message is the signature followed by the message. The size and the front part are
    // compared here, and opening it below covers the rest.
    const auto sm = d3::sign_message(sk, msg);
    ASSERT_TRUE(sm.has_value());
    ASSERT_EQ(sm->size(), d3::kSignatureBytes + msg.size());
    EXPECT_TRUE(std::equal(sig.begin(), sig.end(), sm->begin()));
    const auto opened = d3::open(pk, *sm);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, msg);
  }
}

class Dilithium3Pair : public ::testing::Test {
 protected:
  // If signing fails, the assertion leaves this function with signature_ still empty.
  static void SetUpTestSuite() {
    pair_ = new d3::KeyPair(d3::keygen_from_seed(seed_of(7)));
    message_ = std::vector<std::uint8_t>{'[', ']', '1', '0', '0', '0'};
    auto sig = d3::sign(secret_span(*pair_), message_);
    ASSERT_TRUE(sig.has_value());
    signature_ = *sig;
  }
  static void TearDownTestSuite() { delete pair_; }

  // A pointer lets key generation wait for suite setup instead of running during static
  // initialisation.
  static d3::KeyPair* pair_;
  static std::vector<std::uint8_t> message_;
  static std::vector<std::uint8_t> signature_;
};
d3::KeyPair* Dilithium3Pair::pair_ = nullptr;
std::vector<std::uint8_t> Dilithium3Pair::message_;
std::vector<std::uint8_t> Dilithium3Pair::signature_;

TEST_F(Dilithium3Pair, SizesAndDeterminism) {
  EXPECT_EQ(pair_->public_key.size(), d3::kPublicKeyBytes);
  EXPECT_EQ(pair_->secret_key.size(), d3::kSecretKeyBytes);
  EXPECT_EQ(signature_.size(), d3::kSignatureBytes);
  // An empty optional never equals a vector, so this line requires both that signing succeeds and
  // that it repeats the same bytes.
  EXPECT_EQ(d3::sign(secret_span(*pair_), message_), signature_);
  const auto again = d3::keygen_from_seed(seed_of(7));
  EXPECT_EQ(again.public_key, pair_->public_key);
  EXPECT_TRUE(d3::verify(pair_->public_key, message_, signature_));
}

TEST_F(Dilithium3Pair, TamperedMessageOrSignatureFails) {
  auto msg = message_;
  msg.back() ^= 0x01;
  EXPECT_FALSE(d3::verify(pair_->public_key, msg, signature_));
  msg = message_;
  // An appended zero byte leaves the earlier bytes intact, so only a verifier that takes the
  // length into account notices it.
  msg.push_back(0);
  EXPECT_FALSE(d3::verify(pair_->public_key, msg, signature_));
  EXPECT_FALSE(d3::verify(pair_->public_key, {}, signature_));

  // One flipped bit in the commitment hash, in z, in the hint indices, in the hint counts.
  for (std::size_t at : {std::size_t{0}, std::size_t{47}, std::size_t{48}, std::size_t{1500}, std::size_t{3247},
                         std::size_t{3248}, std::size_t{3302}, std::size_t{3308}}) {
    // A fresh copy per offset keeps the damage to one bit. The offsets take both ends of the hash
    // (0 to 47), of z (48 to 3247) and of the hint indices (3248 to 3302), and 3308 is the last
    // count.
    auto sig = signature_;
    sig[at] ^= 0x01;
    EXPECT_FALSE(d3::verify(pair_->public_key, message_, sig)) << "flipped byte " << at;
  }

  // An intact signature must fail under an unrelated key, and also under its own key with a single
  // bit changed.
  auto other = d3::keygen_from_seed(seed_of(8));
  EXPECT_FALSE(d3::verify(other.public_key, message_, signature_));
  auto pk = pair_->public_key;
  pk[100] ^= 0x80;
  EXPECT_FALSE(d3::verify(pk, message_, signature_));
}

TEST_F(Dilithium3Pair, WrongSizesAreRejectedNotCrashed) {
  auto sig = signature_;
  sig.push_back(0);
  EXPECT_FALSE(d3::verify(pair_->public_key, message_, sig));
  // This drops two bytes, the one just appended and the last genuine one, so both one too many and
  // one too few are tried.
  sig.resize(d3::kSignatureBytes - 1);
  EXPECT_FALSE(d3::verify(pair_->public_key, message_, sig));
  EXPECT_FALSE(d3::verify({}, message_, signature_));
  auto pk = pair_->public_key;
  pk.pop_back();
  EXPECT_FALSE(d3::verify(pk, message_, signature_));

  auto sk = std::vector<std::uint8_t>(pair_->secret_key.begin(), pair_->secret_key.end());
  sk.pop_back();
  EXPECT_FALSE(d3::sign(sk, message_).has_value());
  EXPECT_FALSE(d3::sign_message(sk, message_).has_value());
  EXPECT_FALSE(d3::sign({}, message_).has_value());
}

TEST_F(Dilithium3Pair, SecretCoefficientOutOfRangeIsMalformed) {
  // s1 starts at byte 128; each nibble packs 4 - coefficient, so 9..15 lie outside [-4, 4].
  struct Case {
    std::size_t offset;
    std::uint8_t value;
    bool valid;
  };
  // Two coefficients share a byte, so the five polynomials of s1 take 5 * 128 = 640 bytes and the
  // six of s2 take 768. That puts the start of t0 at 128 + 1408. In 0x09 the low nibble decodes to
  // 4 - 9 = -5, out of range, while the high nibble gives a valid 4.
  const Case cases[] = {
      {128, 0x88, true},            // both nibbles 8: coefficient -4
      {128, 0x09, false},           // low nibble of the first s1 byte
      {128 + 639, 0xF0, false},     // high nibble of the last s1 byte
      {128 + 640, 0x0A, false},     // first s2 byte
      {128 + 1407, 0x90, false},    // last s2 byte
      {128 + 1408, 0xFF, true},     // t0 accepts every 13-bit field
  };
  for (const auto& c : cases) {
    auto sk = std::vector<std::uint8_t>(pair_->secret_key.begin(), pair_->secret_key.end());
    sk[c.offset] = c.value;
    // Only acceptance of the key is checked. A patched key no longer matches the public key, so
    // the resulting signature is not verified.
    EXPECT_EQ(d3::sign(sk, message_).has_value(), c.valid) << "offset " << c.offset;
  }
}

TEST_F(Dilithium3Pair, NonCanonicalHintIsRejected) {
  // The hint area is the last 61 bytes: 55 index bytes, then 6 running counts.
  constexpr std::size_t kHint = d3::kSignatureBytes - 61;
  auto sig = signature_;
  sig[kHint + 55 + 5] = 56;  // count above omega
  EXPECT_FALSE(d3::verify(pair_->public_key, message_, sig));
  sig = signature_;
  // Slot 54 is padding only while the total count is below 55. With all slots in use, the write
  // below would change a real index instead.
  ASSERT_LT(sig[kHint + 55 + 5], 55) << "this key's signature fills every hint slot";
  sig[kHint + 54] = 1;  // padding after the last index must be zero
  EXPECT_FALSE(d3::verify(pair_->public_key, message_, sig));
  sig = signature_;
  // Slots 0 and 1 must both belong to row 0, or repeating an index would not break the ordering
  // within one polynomial.
  ASSERT_GE(sig[kHint + 55], 2) << "this key's signature has fewer than two hints in row 0";
  sig[kHint + 1] = sig[kHint];  // indices of one polynomial must increase strictly
  EXPECT_FALSE(d3::verify(pair_->public_key, message_, sig));
  sig = signature_;
  // The counts are running totals: if row 1 ends at 9, row 0 is set to 10, and the sequence goes
  // down.
  sig[kHint + 55] = static_cast<std::uint8_t>(sig[kHint + 56] + 1);  // counts must not decrease
  EXPECT_FALSE(d3::verify(pair_->public_key, message_, sig));
}

TEST_F(Dilithium3Pair, OpenSignedMessage) {
  const auto sm = d3::sign_message(secret_span(*pair_), message_);
  ASSERT_TRUE(sm.has_value());
  EXPECT_EQ(d3::open(pair_->public_key, *sm), message_);

  auto bad = *sm;
  // The last byte belongs to the message and byte 10 to the signature, so damage to either part
  // must make opening fail.
  bad.back() ^= 0x20;
  EXPECT_FALSE(d3::open(pair_->public_key, bad).has_value());
  bad = *sm;
  bad[10] ^= 0x20;
  EXPECT_FALSE(d3::open(pair_->public_key, bad).has_value());
  // One byte short of a signature, so the input cannot be split into signature and message.
  const std::vector<std::uint8_t> short_one(sm->begin(), sm->begin() + d3::kSignatureBytes - 1);
  EXPECT_FALSE(d3::open(pair_->public_key, short_one).has_value());
  EXPECT_FALSE(d3::open(pair_->public_key, {}).has_value());

  // An empty message is signed and opened to an empty message.
  const auto empty = d3::sign_message(secret_span(*pair_), {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), d3::kSignatureBytes);
  const auto opened = d3::open(pair_->public_key, *empty);
  ASSERT_TRUE(opened.has_value());
  // Success with an empty message is an engaged optional holding no bytes, distinct from the empty
  // optional of a failed open.
  EXPECT_TRUE(opened->empty());
}

TEST(Dilithium3, FreshKeysDifferAndWork) {
  const auto a = d3::keygen();
  const auto b = d3::keygen();
  EXPECT_NE(a.public_key, b.public_key);
  // At 5000 bytes the message spans many hash blocks, unlike the six-byte one of the fixture.
  const std::vector<std::uint8_t> msg(5000, 0x42);
  const auto sig = d3::sign(secret_span(a), msg);
  ASSERT_TRUE(sig.has_value());
  EXPECT_TRUE(d3::verify(a.public_key, msg, *sig));
  EXPECT_FALSE(d3::verify(b.public_key, msg, *sig));
}

}  // namespace
