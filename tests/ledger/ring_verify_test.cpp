// Ring signatures: what a verifier walking the ring must refuse, and properties of the rings.
#include "ledger/lattice_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "crypto/dilithium/dilithium3.h"
#include "crypto/hex.h"

namespace {

using namespace vorl;

// The secret key is handed out as a view into `keys`, so a Signer has to outlive each span taken
// from it; the static one below does.
struct Signer {
  dilithium3::KeyPair keys;
  std::string pub;
  std::span<const std::uint8_t> sk() const { return {keys.secret_key.data(), keys.secret_key.size()}; }
};

// One signer for the whole file: key generation is the slow part.
const Signer& signer() {
  static const Signer s = [] {
    // A fixed seed gives the same key pair on every run, so what varies between signings comes
    // from ring_sign and not from the signer.
    std::array<std::uint8_t, 32> seed{};
    seed.fill(0x42);
    Signer out{dilithium3::keygen_from_seed(seed), {}};
    out.pub = crypto::hex_encode(out.keys.public_key);
    return out;
  }();
  return s;
}

// EveryPublishedValueIsBound looks up "pq_vorl_" in this text and alters characters by position,
// so the prefix has to stay.
const std::string kMessage =
    "[TransactionOutput { stealth_address: \"pq_vorl_0011223344556677\", kyber_capsule: \"ab\", aes_vault: \"cd\", "
    "lattice_commitment: LWECommitment { a_matrix_seed: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
    "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], t_vector: [1, 2, 3, 4] } }]1000";

// The "decoy-" prefix is what generated_members uses to tell these names from generated keys, and
// the index keeps them distinct.
std::vector<std::string> named_decoys(std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back("decoy-" + std::to_string(i));
  return out;
}

ledger::RingSignature sign(const std::vector<std::string>& decoys) {
  return ledger::ring_sign(kMessage, decoys, signer().pub, signer().sk(), std::string(2176, 'c'));
}

// Whatever is neither the signer nor a named decoy counts as generated. The set merges duplicates,
// so an expected size also proves the members distinct.
std::set<std::string> generated_members(const ledger::RingSignature& s) {
  std::set<std::string> out;
  for (const auto& m : s.ring) {
    if (m != signer().pub && !m.starts_with("decoy-")) out.insert(m);
  }
  return out;
}

TEST(RingVerify, MalformedSignaturesAreRefused) {
  const auto s = sign({});
  ASSERT_TRUE(ledger::ring_verify(kMessage, s.ring, s.signature));
  // Each copy starts from the signature just accepted and gets one change, so that change alone
  // explains the refusal.
  std::vector<ledger::PQLatticeRingSignature> bad(9, s.signature);
  bad[0].c0 = "";
  bad[1].c0 = s.signature.c0.substr(2);
  bad[2].c0 = "zz" + s.signature.c0.substr(2);
  bad[3].z_responses.pop_back();
  bad[4].p_keys[3].pop_back();
  bad[5].z_responses[7].push_back(0);
  // Coefficients run from 0 to kQ - 1, which makes kQ the smallest value out of range.
  bad[6].p_keys[0][0] = ledger::kQ;
  bad[7].z_responses.clear();
  bad[8].c0 = s.signature.c0 + "00";
  for (std::size_t k = 0; k < bad.size(); ++k) EXPECT_FALSE(ledger::ring_verify(kMessage, s.ring, bad[k])) << k;
  // An empty ring has no step that could fail, so it must be refused explicitly rather than pass
  // as closed.
  EXPECT_FALSE(ledger::ring_verify(kMessage, {}, ledger::PQLatticeRingSignature{}));
  auto shorter = s.ring;
  shorter.pop_back();
  EXPECT_FALSE(ledger::ring_verify(kMessage, shorter, s.signature));

  // Upper-case hex stands for the same bytes, so c0 has to be compared without regard to letter
  // case.
  ledger::PQLatticeRingSignature upper = s.signature;
  std::transform(upper.c0.begin(), upper.c0.end(), upper.c0.begin(), [](unsigned char ch) { return std::toupper(ch); });
  EXPECT_TRUE(ledger::ring_verify(kMessage, s.ring, upper));
}

TEST(RingVerify, EveryPublishedValueIsBound) {
  const auto s = sign(named_decoys(3));
  ASSERT_TRUE(ledger::ring_verify(kMessage, s.ring, s.signature));
  // The opening bracket, the second character after the address prefix, and the last digit of the
  // trailing 1000.
  for (const std::size_t at : {std::size_t{0}, kMessage.find("pq_vorl_") + 9, kMessage.size() - 1}) {
    std::string m = kMessage;
    m[at] = m[at] == 'x' ? 'y' : 'x';
    EXPECT_FALSE(ledger::ring_verify(m, s.ring, s.signature)) << "at " << at;
  }
  EXPECT_FALSE(ledger::ring_verify(kMessage + " ", s.ring, s.signature));
  for (std::size_t i : {std::size_t{0}, s.ring.size() - 1}) {
    auto ring = s.ring;
    ring[i][0] = ring[i][0] == 'x' ? 'y' : 'x';
    EXPECT_FALSE(ledger::ring_verify(kMessage, ring, s.signature));
    ledger::PQLatticeRingSignature z = s.signature;
    // Adding one modulo kQ always changes the value yet keeps it in range, so the refusal cannot
    // come from the range check.
    z.z_responses[i][2] = (z.z_responses[i][2] + 1) % ledger::kQ;
    EXPECT_FALSE(ledger::ring_verify(kMessage, s.ring, z));
    ledger::PQLatticeRingSignature p = s.signature;
    p.p_keys[i][3] = (p.p_keys[i][3] + 1) % ledger::kQ;
    EXPECT_FALSE(ledger::ring_verify(kMessage, s.ring, p));
  }
}

TEST(RingSign, FillersAreFreshLowerCaseKeysPerInput) {
  const auto a = sign(named_decoys(3));
  const auto b = sign(named_decoys(3));
  const auto fresh_a = generated_members(a);
  // Three decoys and the signer make 4 members; 7 fillers bring the ring to 11.
  ASSERT_EQ(fresh_a.size(), 7u);
  for (const auto& m : fresh_a) {
    EXPECT_EQ(m.size(), 2 * dilithium3::kPublicKeyBytes);
    EXPECT_EQ(m, crypto::hex_encode(*crypto::hex_decode(m)));
  }
  for (const auto& m : generated_members(b)) EXPECT_FALSE(fresh_a.contains(m));
  EXPECT_TRUE(generated_members(sign(named_decoys(15))).empty());
  // The boundary: 10 decoys and the signer already make 11, so nothing is added.
  EXPECT_TRUE(generated_members(sign(named_decoys(10))).empty());
}

TEST(RingSign, ShufflePlacesTheSignerAnywhere) {
  // 16 positions: 60 signings with the signer always in one place would mean no shuffle.
  const auto decoys = named_decoys(15);
  std::set<std::size_t> positions;
  std::set<std::vector<std::string>> orders;
  for (int k = 0; k < 60; ++k) {
    const auto s = sign(decoys);
    positions.insert(static_cast<std::size_t>(std::find(s.ring.begin(), s.ring.end(), signer().pub) - s.ring.begin()));
    orders.insert(s.ring);
  }
  // A uniform shuffle would hit nearly all 16 positions in 60 signings and hardly ever repeat an
  // order, so both bounds leave wide room for chance.
  EXPECT_GT(positions.size(), 4u);
  EXPECT_GT(orders.size(), 50u);
}

TEST(RingSign, UnvalidatedTextsStillMakeAClosedRing) {
  // Neither the own public key text, the message nor the capsule is checked by the signer.
  const auto s = ledger::ring_sign("", {}, "", signer().sk(), "");
  EXPECT_EQ(s.ring.size(), 11u);
  EXPECT_TRUE(ledger::ring_verify("", s.ring, s.signature));
  auto many_equal = named_decoys(12);
  many_equal[4] = signer().pub;
  many_equal[9] = signer().pub;
  const auto d = ledger::ring_sign(kMessage, many_equal, signer().pub, signer().sk(), "c");
  // 12 decoys plus the signer: the two decoys equal to the signer's own key are kept, not merged,
  // and the ring still closes.
  EXPECT_EQ(d.ring.size(), 13u);
  EXPECT_TRUE(ledger::ring_verify(kMessage, d.ring, d.signature));
}

}  // namespace
