/*
 * Checks ring signing and verification against freshly generated Dilithium3 keys. Each test signs
 * a short message with a Signer's key pair, then inspects the returned ring, the signature's parts
 * and its key image, and where it matters passes them to ring_verify. The signer's place in the
 * ring is not known beforehand, so tests look it up by public key. Expected values are recomputed
 * here from the secret key's bytes rather than taken from the signing code.
 */
#include "ledger/lattice_ring.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "crypto/blake3.h"
#include "crypto/dilithium/dilithium3.h"
#include "crypto/hex.h"
#include "ledger/commitment.h"

namespace {

using namespace vorl;

struct Signer {
  dilithium3::KeyPair kp = dilithium3::keygen();
  std::string pub = crypto::hex_encode(kp.public_key);
  std::span<const std::uint8_t> sk() const { return {kp.secret_key.data(), kp.secret_key.size()}; }
};

std::vector<std::string> fresh_keys(std::size_t n) {
  std::vector<std::string> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back(crypto::hex_encode(dilithium3::keygen().public_key));
  return v;
}

TEST(LatticeRing, RingSizesAndWalk) {
  const Signer s;
  const std::string m = "[TransactionOutput { stealth_address: \"pq_vorl_\" }]1000";
  for (std::size_t decoys : {0u, 3u, 10u, 15u}) {
    SCOPED_TRACE(decoys);
    const auto d = fresh_keys(decoys);
    const auto rs = ledger::ring_sign(m, d, s.pub, s.sk(), "cafe");
    // At least ten other keys surround the signer: 0 or 3 decoys are filled up to 10, giving a
    // ring of 11, while 15 decoys are all kept, giving 16.
    const std::size_t n = std::max<std::size_t>(decoys, 10) + 1;
    ASSERT_EQ(rs.ring.size(), n);
    EXPECT_EQ(std::count(rs.ring.begin(), rs.ring.end(), s.pub), 1);
    for (const auto& k : d) EXPECT_EQ(std::count(rs.ring.begin(), rs.ring.end(), k), 1);
    ASSERT_EQ(rs.signature.z_responses.size(), n);
    ASSERT_EQ(rs.signature.p_keys.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(rs.signature.z_responses[i].size(), 4u);
      ASSERT_EQ(rs.signature.p_keys[i].size(), 4u);
      for (int j = 0; j < 4; ++j) {
        EXPECT_LT(rs.signature.z_responses[i][j], ledger::kQ);
        EXPECT_LT(rs.signature.p_keys[i][j], ledger::kQ);
      }
    }
    EXPECT_EQ(rs.signature.c0.size(), 64u);
    EXPECT_TRUE(ledger::ring_verify(m, rs.ring, rs.signature));
    std::string changed = m;
    changed[3] = 'X';
    EXPECT_FALSE(ledger::ring_verify(changed, rs.ring, rs.signature));
    auto swapped = rs.ring;
    // The order of the ring is part of what is signed: the same keys with the first two exchanged
    // must not verify.
    std::swap(swapped[0], swapped[1]);
    EXPECT_FALSE(ledger::ring_verify(m, swapped, rs.signature));
  }
}

// A key of another size than Dilithium3's: a checked build stops; the released one signs with
// the missing bytes read as zeros (never past the span's end).
TEST(LatticeRingDeathTest, TheSecretKeyIsDilithium3Sized) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Signer s;
  const auto short_key = s.sk().first(dilithium3::kSecretKeyBytes - 1);
#ifdef NDEBUG
  const auto rs = ledger::ring_sign("m", {}, s.pub, short_key, "c");
  EXPECT_TRUE(ledger::ring_verify("m", rs.ring, rs.signature));
#else
  EXPECT_DEATH((void)ledger::ring_sign("m", {}, s.pub, short_key, "c"),
               "check `secret_key.size\\(\\) == dilithium3::kSecretKeyBytes' failed");
  EXPECT_DEATH((void)ledger::ring_sign("m", {}, s.pub, {}, "c"), "kSecretKeyBytes' failed");
#endif
}

TEST(LatticeRing, SignerKeysFollowTheSecret) {
  const Signer s;
  const auto rs = ledger::ring_sign("m", {}, s.pub, s.sk(), "c");
  const auto pi = static_cast<std::size_t>(std::find(rs.ring.begin(), rs.ring.end(), s.pub) - rs.ring.begin());
  for (int j = 0; j < 4; ++j) {
    const auto b = s.sk().subspan(4 * j, 4);
    // Four secret bytes are read as a little-endian word: 01 02 03 84 gives 0x84030201. The top
    // byte is widened before its shift, since as an int a value of 0x80 or more would reach the
    // sign bit.
    const std::uint64_t word = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint64_t>(b[3]) << 24;
    EXPECT_EQ(rs.signature.p_keys[pi][j], ledger::kRingA[j] * (word % ledger::kQ) % ledger::kQ);
  }
}

TEST(LatticeRing, KeyImages) {
  const Signer s;
  const auto a1 = ledger::ring_sign("m1", {}, s.pub, s.sk(), "capsule-a");
  const auto a2 = ledger::ring_sign("m2", {}, s.pub, s.sk(), "capsule-a");
  const auto b = ledger::ring_sign("m1", {}, s.pub, s.sk(), "capsule-b");
  // The image depends on the secret key and the capsule, not on the message, so two attempts to
  // spend one coin show the same image.
  EXPECT_EQ(a1.signature.key_image, a2.signature.key_image);
  EXPECT_NE(a1.signature.key_image, b.signature.key_image);
  EXPECT_EQ(a1.signature.key_image, crypto::hex_encode(crypto::blake3(crypto::hex_encode(s.sk()) + "capsule-a")));
  EXPECT_NE(a1.ring, a2.ring);  // independent fillers and shuffles
  const auto t = ledger::ring_sign("m1", {}, s.pub, s.sk(), "capsule-a", ledger::KeyImageKind::Ticket);
  EXPECT_EQ(t.signature.key_image, "ticket_capsule-a");
}

TEST(LatticeRing, DecoyEqualToOwnKey) {
  const Signer s;
  // Offering the signer's own key as a decoy must neither change the ring's size, still 10 + 1,
  // nor spoil verification.
  const auto rs = ledger::ring_sign("m", std::vector<std::string>{s.pub}, s.pub, s.sk(), "c");
  EXPECT_EQ(rs.ring.size(), 11u);
  EXPECT_TRUE(ledger::ring_verify("m", rs.ring, rs.signature));
}

}  // namespace
