/*
 * Checks ML-KEM-768 key generation, encapsulation and decapsulation, first against stored vectors
 * and then with freshly generated keys. Vector bytes pass from hex text into the derandomised
 * calls, and results are compared as hex so that a mismatch prints both values. Decapsulation runs
 * both from the raw secret key bytes and from an ExpandedSecretKey, and the two must agree. The
 * later tests cover refused lengths, public keys with coefficients out of range, damaged secret
 * keys, and one expanded key used by four threads.
 */
#include "crypto/mlkem/mlkem768.h"

#include <array>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/hex.h"
#include "crypto/keccak/keccak.h"
#include "crypto/sha2.h"
#include "support/vectors.h"

namespace {

namespace kem = vorl::mlkem768;

// Throws on malformed hex instead of returning an empty vector, so a damaged vector file shows up
// as such and not as a wrong size further on.
std::vector<std::uint8_t> unhex(const nlohmann::json& v) {
  auto bytes = vorl::crypto::hex_decode(v.get<std::string>());
  if (!bytes) throw std::runtime_error("bad hex in vector file");
  return *bytes;
}

std::string hex(std::span<const std::uint8_t> b) { return vorl::crypto::hex_encode(b); }

// Turns a run-time sized vector into a span whose length is part of its type, as the fixed-size
// parameters need. Nothing is copied, so the vector must outlive the span.
template <std::size_t N>
std::span<const std::uint8_t, N> fixed(const std::vector<std::uint8_t>& v) {
  EXPECT_EQ(v.size(), N);
  return std::span<const std::uint8_t, N>(v.data(), N);
}

// Hashes the characters of the label without a terminating zero. The 32-byte digest fills the
// result exactly.
std::array<std::uint8_t, 32> seed(const std::string& label) {
  const auto h = vorl::crypto::sha256(std::span(reinterpret_cast<const std::uint8_t*>(label.data()), label.size()));
  std::array<std::uint8_t, 32> out;
  std::copy(h.begin(), h.end(), out.begin());
  return out;
}

// SHAKE256(z || c): the implicit-rejection secret of a key whose z is the
// last 32 bytes of dk.
std::string rejection_secret(std::span<const std::uint8_t> dk, std::span<const std::uint8_t> ct) {
  vorl::crypto::Keccak j = vorl::crypto::Keccak::shake256();
  // Two absorbs in a row feed the sponge the same stream as one absorb of the joined bytes, so no
  // combined buffer is needed.
  j.absorb(dk.last(32));
  j.absorb(ct);
  std::uint8_t out[32];
  j.squeeze(out);
  return hex(out);
}

TEST(MlKem768, ReferenceVectors) {
  const nlohmann::json doc = vorl::test::load_vector_file("ml-kem-768.json");
  ASSERT_TRUE(doc.contains("cases"));
  // Pins the number of cases, so a truncated file cannot pass by running fewer of them.
  ASSERT_EQ(doc["cases"].size(), 6u);
  int index = 0;
  for (const auto& c : doc["cases"]) {
    SCOPED_TRACE("case " + std::to_string(index));
    const auto d = unhex(c["d"]), z = unhex(c["z"]), m = unhex(c["m"]);
    // The inputs can be derived again from labels: d of case 0 is the SHA-256 of
    // "mlkem-public-0-d". This ties the file's random inputs to their index.
    const std::string prefix = "mlkem-public-" + std::to_string(index) + "-";
    EXPECT_EQ(hex(d), hex(seed(prefix + "d")));
    EXPECT_EQ(hex(z), hex(seed(prefix + "z")));
    EXPECT_EQ(hex(m), hex(seed(prefix + "m")));

    const kem::KeyPair kp = kem::keygen_derand(fixed<32>(d), fixed<32>(z));
    EXPECT_EQ(hex(kp.public_key), c["ek"].get<std::string>());
    EXPECT_EQ(hex(kp.secret_key), c["dk"].get<std::string>());

    // From here on the keys come from the file and not from kp, so an error in key generation does
    // not spread into the encapsulation and decapsulation results.
    const auto ek = unhex(c["ek"]), dk = unhex(c["dk"]);
    const auto enc = kem::encaps_derand(ek, fixed<32>(m));
    ASSERT_TRUE(enc.has_value());
    EXPECT_EQ(hex(enc->ciphertext), c["ct"].get<std::string>());
    EXPECT_EQ(hex(enc->shared_secret), c["ss"].get<std::string>());

    const auto ct = unhex(c["ct"]), ct_tampered = unhex(c["ct_tampered"]);
    const auto ss = kem::decaps(dk, ct);
    ASSERT_TRUE(ss.has_value());
    EXPECT_EQ(hex(*ss), c["ss"].get<std::string>());
    const auto ss_bad = kem::decaps(dk, ct_tampered);
    // A changed ciphertext of the right length still yields a value. The rejection shows only in
    // the bytes of the secret, which are checked against the file and against a separate
    // computation from z.
    ASSERT_TRUE(ss_bad.has_value());
    EXPECT_EQ(hex(*ss_bad), c["ss_tampered"].get<std::string>());
    EXPECT_EQ(hex(*ss_bad), rejection_secret(dk, ct_tampered));

    const auto expanded = kem::ExpandedSecretKey::from_secret_key(dk);
    ASSERT_TRUE(expanded.has_value());
    EXPECT_EQ(hex(expanded->public_key()), c["ek"].get<std::string>());
    EXPECT_EQ(hex(expanded->decaps(fixed<kem::kCiphertextBytes>(ct))), c["ss"].get<std::string>());
    EXPECT_EQ(hex(expanded->decaps(fixed<kem::kCiphertextBytes>(ct_tampered))), c["ss_tampered"].get<std::string>());
        // Trial decapsulation, one to four at once, accepted and rejected mixed in every lane:
        // the real secret and a set bit, or zero and a clear bit (no rejection value).
    const auto good = fixed<kem::kCiphertextBytes>(ct), bad = fixed<kem::kCiphertextBytes>(ct_tampered);
    // Two hex digits for each byte of an all-zero secret.
    const std::string zero(2 * kem::kSharedSecretBytes, '0');
    for (std::size_t count = 1; count <= 4; ++count) {
      // A set bit in pattern puts the tampered capsule in that lane. With count 3 and pattern 5,
      // lanes 0 and 2 are bad and lane 1 is good, so found must be ~5 & 7 = 2.
      for (unsigned pattern = 0; pattern < (1u << count); ++pattern) {
        std::array<std::span<const std::uint8_t, kem::kCiphertextBytes>, 4> four{good, good, good, good};
        for (unsigned lane = 0; lane < count; ++lane)
          if (pattern >> lane & 1) four[lane] = bad;
        std::array<std::array<std::uint8_t, kem::kSharedSecretBytes>, 4> secrets;
        // Filled with a non-zero byte first, so the zeros expected for rejected lanes must have
        // been written by the call.
        for (auto& s : secrets) s.fill(0xAA);
        const unsigned found = expanded->trial_decaps(std::span(four).first(count), secrets);
        EXPECT_EQ(found, ~pattern & ((1u << count) - 1)) << "count " << count << " pattern " << pattern;
        // Runs over all four lanes, not just count of them: outputs past the given capsules must
        // be zeroed too.
        for (unsigned lane = 0; lane < 4; ++lane)
          EXPECT_EQ(hex(secrets[lane]), lane < count && !(pattern >> lane & 1) ? c["ss"].get<std::string>() : zero)
              << "count " << count << " pattern " << pattern << " lane " << lane;
      }
    }
    ++index;
  }
}

TEST(MlKem768, RandomRoundTripAndSizes) {
  for (int round = 0; round < 5; ++round) {
    // Random keys have no stored answers, so the test rests on both sides deriving the same
    // secret.
    const kem::KeyPair kp = kem::keygen();
    ASSERT_EQ(kp.public_key.size(), kem::kPublicKeyBytes);
    ASSERT_EQ(kp.secret_key.size(), kem::kSecretKeyBytes);
    const auto enc = kem::encaps(kp.public_key);
    ASSERT_TRUE(enc.has_value());
    ASSERT_EQ(enc->ciphertext.size(), kem::kCiphertextBytes);
    const std::vector<std::uint8_t> sk(kp.secret_key.begin(), kp.secret_key.end());
    const auto ss = kem::decaps(sk, enc->ciphertext);
    ASSERT_TRUE(ss.has_value());
    EXPECT_EQ(hex(*ss), hex(enc->shared_secret));
  }
}

// A capsule made for another key is not an error: it gives that key's
// pseudo-random rejection secret, unrelated to the sender's secret.
TEST(MlKem768, CapsuleForAnotherKeyGivesRejectionSecret) {
  const kem::KeyPair alice = kem::keygen();
  const kem::KeyPair bob = kem::keygen();
  const auto enc = kem::encaps(alice.public_key);
  ASSERT_TRUE(enc.has_value());
  const std::vector<std::uint8_t> bob_sk(bob.secret_key.begin(), bob.secret_key.end());
  const auto ss = kem::decaps(bob_sk, enc->ciphertext);
  ASSERT_TRUE(ss.has_value());
  EXPECT_NE(hex(*ss), hex(enc->shared_secret));
  // bob_sk ends with Bob's own z, so the expected secret follows from his key and the capsule
  // alone.
  EXPECT_EQ(hex(*ss), rejection_secret(bob_sk, enc->ciphertext));
  const auto expanded = kem::ExpandedSecretKey::from_secret_key(bob_sk);
  ASSERT_TRUE(expanded.has_value());
  EXPECT_EQ(hex(expanded->decaps(fixed<kem::kCiphertextBytes>(enc->ciphertext))), hex(*ss));
}

TEST(MlKem768, WrongSizesAreRefused) {
  const kem::KeyPair kp = kem::keygen();
  const std::vector<std::uint8_t> sk(kp.secret_key.begin(), kp.secret_key.end());
  const auto enc = kem::encaps(kp.public_key);
  ASSERT_TRUE(enc.has_value());
  for (std::size_t delta : {1u, 32u}) {
    std::vector<std::uint8_t> pk_short(kp.public_key.begin(), kp.public_key.end() - delta);
    std::vector<std::uint8_t> pk_long(kp.public_key);
    // The added bytes are zeros after an otherwise valid key, so only the length can cause the
    // refusal.
    pk_long.resize(pk_long.size() + delta);
    EXPECT_FALSE(kem::encaps(pk_short).has_value());
    EXPECT_FALSE(kem::encaps(pk_long).has_value());
    std::vector<std::uint8_t> sk_short(sk.begin(), sk.end() - delta);
    EXPECT_FALSE(kem::decaps(sk_short, enc->ciphertext).has_value());
    EXPECT_FALSE(kem::ExpandedSecretKey::from_secret_key(sk_short).has_value());
    std::vector<std::uint8_t> ct_long(enc->ciphertext);
    ct_long.resize(ct_long.size() + delta);
    EXPECT_FALSE(kem::decaps(sk, ct_long).has_value());
    EXPECT_FALSE(kem::decaps(sk, std::span(enc->ciphertext).first(enc->ciphertext.size() - delta)).has_value());
  }
  EXPECT_FALSE(kem::encaps({}).has_value());
  EXPECT_FALSE(kem::decaps({}, {}).has_value());
}

// A 12-bit value of q or more anywhere in t fails the modulus check; the
// same bytes in rho are not coefficients and pass.
TEST(MlKem768, ModulusCheckOnPublicKey) {
  const kem::KeyPair kp = kem::keygen();
  const std::array<std::uint8_t, 32> m{};
  struct Case {
    std::size_t coeff;   // index of the 12-bit value in t
    unsigned value;
    bool accepted;
  };
  // 3328 is q - 1, the largest accepted value, 3329 is q itself and 4095 is the largest 12-bit
  // value. Index 767 is the last of the 3 * 256 coefficients.
  for (const Case& c : {Case{0, 3328, true}, Case{0, 3329, false}, Case{1, 4095, false}, Case{255, 3329, false},
                        Case{767, 3330, false}, Case{767, 3328, true}}) {
    std::vector<std::uint8_t> pk = kp.public_key;
    // Two 12-bit values share three bytes. Coefficient 767 gives byte 1149 and, being odd, changes
    // bytes 1150 and 1151, the last two of t.
    const std::size_t byte = 3 * (c.coeff / 2);
    if (c.coeff % 2 == 0) {
      pk[byte] = static_cast<std::uint8_t>(c.value);
      // The upper four bits belong to the next coefficient and are kept, so just one value
      // changes. 3329 is 0xd01: 0x01 goes in the first byte and 0xd in this low nibble.
      pk[byte + 1] = static_cast<std::uint8_t>((pk[byte + 1] & 0xf0) | (c.value >> 8));
    } else {
      pk[byte + 1] = static_cast<std::uint8_t>((pk[byte + 1] & 0x0f) | ((c.value & 0x0f) << 4));
      pk[byte + 2] = static_cast<std::uint8_t>(c.value >> 4);
    }
    EXPECT_EQ(kem::encaps(pk).has_value(), c.accepted) << c.coeff << " " << c.value;
    EXPECT_EQ(kem::encaps_derand(pk, m).has_value(), c.accepted) << c.coeff << " " << c.value;
  }
  std::vector<std::uint8_t> pk = kp.public_key;
  std::fill(pk.end() - 32, pk.end(), 0xff);  // rho
  EXPECT_TRUE(kem::encaps(pk).has_value());
}

// The hash check covers ek and H(ek) inside dk; a change in dk_PKE or z is
// not detectable and decapsulation goes on (to a wrong or rejection secret).
TEST(MlKem768, HashCheckOnSecretKey) {
  const kem::KeyPair kp = kem::keygen();
  const std::vector<std::uint8_t> sk(kp.secret_key.begin(), kp.secret_key.end());
  const auto enc = kem::encaps(kp.public_key);
  ASSERT_TRUE(enc.has_value());
  // dk holds 1152 bytes of dk_PKE, 1184 of ek, 32 of H(ek) and 32 of z. The offsets hit the first,
  // an inner and the last byte of ek, then the first and last byte of the hash.
  for (std::size_t at : {1152u, 1152u + 1000u, 2335u, 2336u, 2367u}) {  // in ek, in H(ek)
    std::vector<std::uint8_t> bad = sk;
    bad[at] ^= 0x01;
    EXPECT_FALSE(kem::decaps(bad, enc->ciphertext).has_value()) << at;
    EXPECT_FALSE(kem::ExpandedSecretKey::from_secret_key(bad).has_value()) << at;
  }
  std::vector<std::uint8_t> other_z = sk;
  other_z[2399] ^= 0x01;
  const auto ss = kem::decaps(other_z, enc->ciphertext);
  ASSERT_TRUE(ss.has_value());
  EXPECT_EQ(hex(*ss), hex(enc->shared_secret));  // z only matters on rejection
  std::vector<std::uint8_t> other_s = sk;
  other_s[0] ^= 0x01;
  const auto ss2 = kem::decaps(other_s, enc->ciphertext);
  // Only the presence of a result is checked here; its bytes are not compared.
  ASSERT_TRUE(ss2.has_value());
}

// One expanded key shared by several threads gives the same answers.
TEST(MlKem768, ExpandedKeyIsSafeToShare) {
  const kem::KeyPair kp = kem::keygen();
  const std::vector<std::uint8_t> sk(kp.secret_key.begin(), kp.secret_key.end());
  auto key = kem::ExpandedSecretKey::from_secret_key(sk);
  ASSERT_TRUE(key.has_value());
  // Moving the key first shows that it still works from its new place. The threads then call a
  // const object.
  const kem::ExpandedSecretKey moved = std::move(*key);
  std::vector<kem::Encapsulation> capsules;
  for (int i = 0; i < 8; ++i) capsules.push_back(*kem::encaps(kp.public_key));
  std::vector<std::string> results(4 * capsules.size());
  std::vector<std::thread> threads;
  // t is captured by value because the loop changes it. The other locals are captured by reference
  // and outlive the threads, which are joined below.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Threads write to separate slots, so no lock is needed: thread 2 with capsule 3 writes slot
      // 19, and 19 % 8 leads back to capsule 3.
      for (std::size_t i = 0; i < capsules.size(); ++i)
        results[t * capsules.size() + i] = hex(moved.decaps(fixed<kem::kCiphertextBytes>(capsules[i].ciphertext)));
    });
  for (auto& th : threads) th.join();
  for (std::size_t i = 0; i < results.size(); ++i)
    EXPECT_EQ(results[i], hex(capsules[i % capsules.size()].shared_secret)) << i;
}

}  // namespace
