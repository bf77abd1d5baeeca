/*
 * Seals amounts to an ML-KEM public key with make_stealth_output and, where sealing succeeds,
 * opens them again with open_owned_output to see that only the matching secret key recovers the
 * amount. The commitment is built first and passed in, so the output must carry it unchanged. Bad
 * recipient keys must come back as error values, with one text for unreadable hex and another for
 * bytes that are no valid key.
 */
#include "ledger/stealth.h"

#include <gtest/gtest.h>

#include "crypto/hex.h"
#include "crypto/mlkem/mlkem768.h"
#include "ledger/commitment.h"
#include "ledger/owned_output.h"
#include "support/error_text.h"

namespace {

using namespace vorl;

TEST(Stealth, SealsForTheRecipientOnly) {
  const auto kp = mlkem768::keygen();
  const auto other = mlkem768::keygen();
  const std::string addr = crypto::hex_encode(kp.public_key);
  const auto c = ledger::commit(1, ledger::random_blinding());
  const auto out = ledger::make_stealth_output(addr, 1, c);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->stealth_address.size(), 24u);
  EXPECT_TRUE(out->stealth_address.starts_with("pq_vorl_"));
  // An ML-KEM-768 ciphertext is 1088 bytes, so 2176 hex digits.
  EXPECT_EQ(out->kyber_capsule.size(), 2176u);
  // "1|" and 64 hex digits are 66 characters: 12 + 66 + 16 vault bytes.
  EXPECT_EQ(out->aes_vault.size(), 2u * (12 + 66 + 16));
  EXPECT_EQ(out->lattice_commitment, c);
  const std::span sk(kp.secret_key.data(), kp.secret_key.size());
  EXPECT_EQ(open_owned_output(*out, sk, addr), 1u);
  EXPECT_FALSE(open_owned_output(*out, std::span(other.secret_key.data(), other.secret_key.size()), addr).has_value());

  // Same address, amount and commitment as before, so a difference can only come from fresh
  // randomness. The first 24 hex digits compared are the 12 bytes that lead the vault.
  const auto again = ledger::make_stealth_output(addr, 1, c);
  EXPECT_NE(again->kyber_capsule, out->kyber_capsule);
  EXPECT_NE(again->aes_vault.substr(0, 24), out->aes_vault.substr(0, 24));
  EXPECT_NE(again->stealth_address, out->stealth_address);
  const auto big = ledger::make_stealth_output(addr, 1'000'000'000, c);
  // Ten digits, the bar and 64 hex digits make 75 characters, so the vault's length varies with
  // the number of digits in the amount.
  EXPECT_EQ(big->aes_vault.size(), 2u * (12 + 75 + 16));
  EXPECT_EQ(open_owned_output(*big, sk, addr), 1'000'000'000u);
}

TEST(Stealth, RecipientKeyErrors) {
  const auto kp = mlkem768::keygen();
  const std::string addr = crypto::hex_encode(kp.public_key);
  const auto c = ledger::commit(1, ledger::random_blinding());
  struct Case {
    std::string hex;
    const char* error;
  };
  // 2368 digits are 1184 bytes, the right size for a key, so the length check cannot be what
  // refuses it.
  std::string bad_modulus(2368, 'f');  // every 12-bit coefficient 0xFFF ≥ q
  const std::vector<Case> cases = {
      {addr.substr(1), "Adresse invalide"},
      {"zz" + addr.substr(2), "Adresse invalide"},
      {addr.substr(2), "Clé Kyber corrompue"},
      {addr + "00", "Clé Kyber corrompue"},
      {"", "Clé Kyber corrompue"},
      {bad_modulus, "Clé Kyber corrompue"},
  };
  for (const auto& k : cases) {
    const auto out = ledger::make_stealth_output(k.hex, 1, c);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), k.error);
  }
  std::string upper = addr;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(ledger::make_stealth_output(upper, 1, c).has_value());
}

}  // namespace
