// Constant time, checked by valgrind's memcheck: every secret is marked undefined, so that
// memcheck reports any branch or memory address computed from it; values the algorithms
// publish are declared public where they are made (ct_declassify). Registered to run only
// under valgrind (cmake/tests.cmake); run anywhere else each test fails rather than pass
// without having checked anything.
#include <valgrind/memcheck.h>
#include <valgrind/valgrind.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/aes_gcm.h"
#include "crypto/dilithium/dilithium3.h"
#include "crypto/keccak/keccak.h"
#include "crypto/mlkem/mlkem768.h"
#include "crypto/pbkdf2.h"

namespace {

namespace kem = vorl::mlkem768;
namespace dil = vorl::dilithium3;

template <class T>
void secret(T& v) {
  VALGRIND_MAKE_MEM_UNDEFINED(v.data(), v.size() * sizeof(v[0]));
}
template <class T>
void secret(T& v, std::size_t from, std::size_t n) {
  VALGRIND_MAKE_MEM_UNDEFINED(v.data() + from, n);
}
template <class T>
void reveal(const T& v) {
  VALGRIND_MAKE_MEM_DEFINED(v.data(), v.size() * sizeof(v[0]));
}

class ConstantTime : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RUNNING_ON_VALGRIND) << "this test checks nothing outside valgrind: run it as "
                                        "valgrind --error-exitcode=1 test_ct (ctest does)";
  }
};

TEST_F(ConstantTime, MlKemEncapsulationAndDecapsulation) {
  const std::array<std::uint8_t, 32> d{1, 2, 3}, z{4, 5, 6};
  std::array<std::uint8_t, 32> m{7, 8, 9};
  const kem::KeyPair kp = kem::keygen_derand(d, z);
  std::vector<std::uint8_t> sk(kp.secret_key.begin(), kp.secret_key.end());
  secret(sk, 0, 1152);     // s
  secret(sk, 2368, 32);    // z
  secret(m);
  auto enc = kem::encaps_derand(kp.public_key, m);
  ASSERT_TRUE(enc.has_value());
  reveal(enc->ciphertext);  // public
  const auto key = kem::ExpandedSecretKey::from_secret_key(sk);
  ASSERT_TRUE(key.has_value());
  std::vector<std::uint8_t> ct = enc->ciphertext;
  auto good = key->decaps(std::span<const std::uint8_t, kem::kCiphertextBytes>(ct.data(), kem::kCiphertextBytes));
  ct[0] ^= 0x01;
  auto rejected = key->decaps(std::span<const std::uint8_t, kem::kCiphertextBytes>(ct.data(), kem::kCiphertextBytes));
  auto plain = kem::decaps(sk, ct);
  ASSERT_TRUE(plain.has_value());
  // The trial form (the ledger scan's): the found mask is revealed by its caller, not inside.
  const std::array<std::span<const std::uint8_t, kem::kCiphertextBytes>, 2> two{
      std::span<const std::uint8_t, kem::kCiphertextBytes>(enc->ciphertext.data(), kem::kCiphertextBytes),
      std::span<const std::uint8_t, kem::kCiphertextBytes>(ct.data(), kem::kCiphertextBytes)};
  std::array<std::array<std::uint8_t, kem::kSharedSecretBytes>, 4> trial;
  std::array<unsigned, 1> found{key->trial_decaps(two, trial)};
  reveal(found);
  reveal(trial);
  reveal(good);
  reveal(rejected);
  reveal(*plain);
  reveal(enc->shared_secret);
  reveal(sk);
  EXPECT_EQ(good, enc->shared_secret);
  EXPECT_EQ(rejected, *plain);
  EXPECT_NE(rejected, good);
  EXPECT_EQ(found[0], 1u);
  EXPECT_EQ(trial[0], enc->shared_secret);
}

TEST_F(ConstantTime, MlKemKeyGeneration) {
  std::array<std::uint8_t, 32> d{9, 8, 7}, z{6, 5, 4};
  secret(d);
  secret(z);
  kem::KeyPair kp = kem::keygen_derand(d, z);
  reveal(kp.public_key);
  reveal(kp.secret_key);
  EXPECT_EQ(kp.public_key.size(), kem::kPublicKeyBytes);
}

TEST_F(ConstantTime, DilithiumKeyGenerationAndSigning) {
  std::array<std::uint8_t, 32> seed{3, 1, 4, 1, 5};
  secret(seed);
  dil::KeyPair kp = dil::keygen_from_seed(seed);
  reveal(kp.public_key);
  // Secret: K (bytes 32..63) and s1, s2, t0 (from byte 128); rho and tr are public.
  std::vector<std::uint8_t> sk(kp.secret_key.begin(), kp.secret_key.end());
  reveal(sk);
  secret(sk, 32, 32);
  secret(sk, 128, sk.size() - 128);
  const std::string text(5000, 'v');
  const std::vector<std::uint8_t> message(text.begin(), text.end());
  auto sig = dil::sign(sk, message);
  ASSERT_TRUE(sig.has_value());
  reveal(sk);
  EXPECT_TRUE(dil::verify(kp.public_key, message, *sig));
}

// The vault's key handling: the password through PBKDF2 into the AES-256-GCM key, sealing and
// opening the key record (the vault's own iteration count is 100,000; the code is the same).
TEST_F(ConstantTime, VaultKeyDerivationAndRecordEncryption) {
  std::string password = "mot de passe du coffre";
  std::vector<std::uint8_t> pw(password.begin(), password.end());
  const std::array<std::uint8_t, 16> salt{1, 2, 3, 4};
  const std::array<std::uint8_t, vorl::crypto::kGcmNonceBytes> nonce{5, 6, 7};
  std::string record = R"({"mnemonic":"abaisser abandon","master_seed_hex":"5e5e"})";
  std::vector<std::uint8_t> plaintext(record.begin(), record.end());
  secret(pw);
  secret(plaintext);
  std::array<std::uint8_t, vorl::crypto::kAesKeyBytes> key{};
  ASSERT_TRUE(vorl::crypto::pbkdf2_hmac_sha256(pw, salt, 1000, key));
  auto sealed = vorl::crypto::aes256gcm_seal(key, nonce, plaintext);
  ASSERT_TRUE(sealed.has_value());
  reveal(*sealed);  // what the vault file holds
  auto opened = vorl::crypto::aes256gcm_open(key, nonce, *sealed);
  bool ok = opened.has_value();
  VALGRIND_MAKE_MEM_DEFINED(&ok, sizeof ok);  // a wrong password is reported in the open
  ASSERT_TRUE(ok);
  reveal(*opened);
  reveal(plaintext);
  EXPECT_EQ(*opened, plaintext);
}

}  // namespace
