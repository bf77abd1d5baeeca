/*
 * Checks the path from a seed to a master key, a derived key and an address, together with the
 * text forms of extended keys and paths. Records of the shared French BIP-39 vector file supply
 * the expected values for private derivation. Public derivation has no table: it is compared with
 * private derivation of the same children. Parsers are also given bad input, and each must answer
 * with its one fixed French error text.
 */
#include "bitcoin/bip32.h"

#include <gtest/gtest.h>

#include "bitcoin/address.h"
#include "bitcoin/wallet_key.h"
#include "crypto/hex.h"
#include "support/error_text.h"
#include "support/vectors.h"

namespace vorl::bitcoin {
namespace {

std::vector<std::uint8_t> unhex(const std::string& s) { return crypto::hex_decode(s).value(); }

TEST(Bip32Vectors, MasterKeyPathKeyAndAddress) {
  const auto file = test::load_vector_file("bip39-french.json");
  for (const auto& c : file["cases"]) {
    SCOPED_TRACE(c["note"].get<std::string>());
    const auto seed = unhex(c["seed_hex"]);
    auto master = master_key_from_seed(seed);
    ASSERT_TRUE(master);
    EXPECT_EQ(to_tprv(*master), c["tprv"].get<std::string>());

    auto path = parse_path(c["path"].get<std::string>());
    ASSERT_TRUE(path);
    auto key = derive_path(*master, *path);
    ASSERT_TRUE(key);
    EXPECT_EQ(crypto::hex_encode(std::span(key->secret.data(), key->secret.size())),
              c["privkey_hex"].get<std::string>());
    // The depth counts derivation steps from the master key, so the path of each record must have
    // five levels.
    EXPECT_EQ(key->depth, 5);

    // This function is given the seed alone, no path: matching the same record's public key and
    // address shows that its own derivation agrees with the file.
    auto wallet = wallet_key_from_seed(seed);
    ASSERT_TRUE(wallet);
    EXPECT_EQ(crypto::hex_encode(wallet->public_key.serialize()), c["pubkey_hex"].get<std::string>());
    EXPECT_EQ(p2wpkh_address(wallet->public_key).value(), c["address"].get<std::string>());
  }
}

TEST(Bip32, TprvRoundTripsAndRejectsDamage) {
  const auto file = test::load_vector_file("bip39-french.json");
  const std::string tprv = file["cases"][0]["tprv"];
  auto key = parse_tprv(tprv);
  ASSERT_TRUE(key);
  EXPECT_EQ(to_tprv(*key), tprv);

  std::string damaged = tprv;
  // Both letters are in the Base58 alphabet, so the damaged text still decodes as characters and
  // has to fail on its content.
  damaged[20] = damaged[20] == 'a' ? 'b' : 'a';
  for (const std::string& bad : {damaged, tprv.substr(1), std::string("xprv") + tprv.substr(4), std::string()}) {
    auto r = parse_tprv(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), "Clé étendue invalide");
  }
}

TEST(Bip32, PublicDerivationMatchesPrivateDerivation) {
  const auto seed = unhex("000102030405060708090a0b0c0d0e0f");
  auto master = master_key_from_seed(seed);
  ASSERT_TRUE(master);
  auto account = derive_path(*master, parse_path("m/84h/1h/0h").value());
  ASSERT_TRUE(account);
  const ExtendedPublicKey account_pub = neuter(*account);
  EXPECT_TRUE(to_tpub(account_pub).starts_with("tpub"));
  // These indexes are relative to the account key: 0, then 7, both without hardening, since a
  // public key can derive no other kind.
  auto via_private = derive_path(*account, std::vector<std::uint32_t>{0, 7});
  ASSERT_TRUE(via_private);
  auto chain = derive_child(account_pub, 0);
  ASSERT_TRUE(chain);
  auto via_public = derive_child(*chain, 7);
  ASSERT_TRUE(via_public);
  // The serialized form also holds depth, parent fingerprint, child number and chain code, so
  // equal text means more than equal public keys.
  EXPECT_EQ(to_tpub(*via_public), to_tpub(neuter(*via_private)));
  // A hardened child is computed from the parent's private key, which neuter has dropped.
  EXPECT_FALSE(derive_child(account_pub, kHardened));
}

TEST(Bip32, PathsAndSeedLengths) {
  EXPECT_EQ(parse_path("m").value(), std::vector<std::uint32_t>{});
  // The three hardening marks ', H and h mean the same and set the top bit; "0h" is therefore
  // kHardened alone. 2147483647 is the largest index that leaves that bit clear, which is why
  // 2147483648 is refused below.
  EXPECT_EQ(parse_path("m/84'/1H/0h/0/2147483647").value(),
            (std::vector<std::uint32_t>{84 | kHardened, 1 | kHardened, kHardened, 0, 0x7fffffff}));
  for (const char* bad : {"", "n/0", "m/", "m//0", "m/0/", "m/2147483648", "m/-1", "m/1''", "m/0x1", "m/ 1", "84'/0"}) {
    auto r = parse_path(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), "Chemin invalide");
  }
  // BIP-32 seeds have 16 to 64 bytes: 15 and 65 lie just outside, 16 is the shortest accepted.
  EXPECT_FALSE(master_key_from_seed(std::vector<std::uint8_t>(15)));
  EXPECT_FALSE(master_key_from_seed(std::vector<std::uint8_t>(65)));
  EXPECT_TRUE(master_key_from_seed(std::vector<std::uint8_t>(16, 1)));
}

}  // namespace
}  // namespace vorl::bitcoin
