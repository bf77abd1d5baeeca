/*
 * Exercises writing, unlocking and deleting the wallet vault on real files in a temporary home,
 * and the choice of the wallet folder. Tests either write with encrypt_vault and read back with
 * unlock_vault, or first put a damaged or unusual file at the vault's path and check the error
 * text the user would get. Some also look at the raw bytes: a 16-byte salt, a 12-byte nonce, then
 * encrypted data 16 bytes longer than the plaintext.
 */
#include "vault/vault.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/error_text.h"
#include "support/files.h"
#include "support/temp_home.h"
#include "vault/wallet_dir.h"

namespace vorl::vault {
namespace {

namespace fs = std::filesystem;

// A complete record with its members in the order to_json writes them, which the round-trip test
// relies on.
const char* kRecord =
    R"({"mnemonic":"m","btc_address":"a","btc_pubkey_hex":"p","vorl_address":"v","master_seed_hex":"s",)"
    R"("kyber_secret_hex":"k","dilithium_public_hex":"dp","dilithium_secret_hex":"ds"})";

// A file that cannot be opened reads as an empty string, not as an error.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_all(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class VaultTest : public ::testing::Test {
 protected:
  test::TempHome home;
  fs::path vault() const { return home.wallet_dir() / kVaultFileName; }
  fs::path spends() const { return home.wallet_dir() / kSpendsFileName; }
};

TEST_F(VaultTest, RoundTripKeepsRecordOrderAndDropsExtraMembers) {
  const std::string shuffled =
      R"({"dilithium_secret_hex":"ds","extra":42,"mnemonic":"m","btc_address":"a","btc_pubkey_hex":"p",)"
      R"("vorl_address":"v","master_seed_hex":"s","kyber_secret_hex":"k","dilithium_public_hex":"dp"})";
  ASSERT_TRUE(encrypt_vault("pw", shuffled));
  auto keys = unlock_vault("pw");
  ASSERT_TRUE(keys) << keys.error();
  // ordered_json keeps members as parsed, so comparing the dumps checks their order as well as
  // their values.
  EXPECT_EQ(to_json(*keys).dump(), nlohmann::ordered_json::parse(kRecord).dump());
}

TEST_F(VaultTest, FileLayoutModeAndFreshSaltAndNonce) {
  EXPECT_FALSE(*vault_exists());
  ASSERT_TRUE(encrypt_vault("pw", kRecord));
  EXPECT_TRUE(*vault_exists());
  const std::string first = read_all(vault());
  // Salt 16, nonce 12 and tag 16 make 44; the ciphertext is exactly as long as the plaintext.
  EXPECT_EQ(first.size(), 44 + std::string(kRecord).size());
  struct stat st{};
  ASSERT_EQ(stat(vault().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The password and record are the same as before, so only a new salt and nonce can make the
  // bytes differ.
  ASSERT_TRUE(encrypt_vault("pw", kRecord));
  const std::string second = read_all(vault());
  EXPECT_NE(first.substr(0, 16), second.substr(0, 16));
  EXPECT_NE(first.substr(16, 12), second.substr(16, 12));
  EXPECT_NE(first, second);
  // No temporary file is left beside the vault.
  int files = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(home.wallet_dir())) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(VaultTest, PasswordsAreTakenExactly) {
  ASSERT_TRUE(encrypt_vault("", kRecord));
  EXPECT_TRUE(unlock_vault(""));
  ASSERT_TRUE(encrypt_vault("secret", kRecord));
  // One trailing space is enough to fail: passwords are not trimmed, and the empty one above is
  // accepted like any other.
  auto r = unlock_vault("secret ");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "🏦 Erreur Coffre-Fort : Mot de passe incorrect ou coffre altéré.");
}

TEST_F(VaultTest, UnlockFailureTable) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    std::string expected_prefix;
  };
  const std::string wrong = "🏦 Erreur Coffre-Fort : Mot de passe incorrect ou coffre altéré.";
  // encrypt_vault does not check its plaintext, which lets these cases store bad content that only
  // unlock_vault rejects, after decrypting it. In the control-character case the opening up to the
  // value's quote takes 13 columns and "abandon ability" 15, so the bad byte is at column 29.
  const Case cases[] = {
      {"missing vault", [](const fs::path&) {}, "💾 Erreur Disque/Fichier : "},
      {"27 bytes", [](const fs::path& p) { write_all(p, std::string(27, 'x')); },
       "🏦 Erreur Coffre-Fort : Fichier corrompu ou incomplet."},
      {"28 bytes: salt and nonce only", [](const fs::path& p) { write_all(p, std::string(28, 'x')); }, wrong},
      {"43 bytes: tag cut short", [](const fs::path& p) { write_all(p, std::string(43, 'x')); }, wrong},
      {"altered ciphertext",
       [](const fs::path& p) {
         ASSERT_TRUE(encrypt_vault("pw", kRecord));
         std::string b = read_all(p);
         // Offset 30 is past the 28 bytes of salt and nonce, so one flipped bit in the encrypted
         // part must fail authentication although the length is unchanged.
         b[30] ^= 1;
         write_all(p, b);
       },
       wrong},
      {"plaintext not UTF-8", [](const fs::path&) { ASSERT_TRUE(encrypt_vault("pw", "\xff\xfe")); },
       "🔒 Erreur Cryptographique : Erreur de décodage UTF-8 post-déchiffrement."},
      {"plaintext not a record", [](const fs::path&) { ASSERT_TRUE(encrypt_vault("pw", "[1,2]")); },
       "🧩 Erreur Données : "},
      {"record missing a member", [](const fs::path&) { ASSERT_TRUE(encrypt_vault("pw", R"({"mnemonic":"m"})")); },
       "🧩 Erreur Données : missing field `btc_address`"},
      {"directory in place of the vault", [](const fs::path& p) { fs::create_directories(p); },
       "💾 Erreur Disque/Fichier : "},
      // Never waited on, never read without bound.
      {"FIFO in place of the vault", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "💾 Erreur Disque/Fichier : "},
      {"link to an endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "💾 Erreur Disque/Fichier : "},
      {"larger than any vault",
       [](const fs::path& p) {
         write_all(p, std::string(28, 'x'));
         // Extends the file to one byte over the limit, so its size alone has to cause the
         // refusal.
         fs::resize_file(p, kMaxVaultBytes + 1);
       },
       "💾 Erreur Disque/Fichier : "},
      // The plaintext holds the phrase: a syntax error names only where it is.
      {"record with a control character",
       [](const fs::path&) { ASSERT_TRUE(encrypt_vault("pw", "{\"mnemonic\":\"abandon ability\x01 able\"}")); },
       "🧩 Erreur Données : syntax error at line 1, column 29"},
      {"record as one long text",
       [](const fs::path&) { ASSERT_TRUE(encrypt_vault("pw", "\"abandon ability able about above absent\"")); },
       "🧩 Erreur Données : invalid type: string of 39 bytes, expected "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // The previous case may have left a file, directory, FIFO or link here. remove_all deletes a
    // link itself, not its target, so /dev/zero is untouched.
    fs::remove_all(vault(), ec);
    ASSERT_TRUE(get_wallet_dir());
    c.prepare(vault());
    auto r = unlock_vault("pw");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text().rfind(c.expected_prefix, 0), 0u) << r.error().text();
    // An expected text ending in a space is only a beginning, with details following that the
    // table leaves open; the others must match the whole message.
    if (c.expected_prefix.back() != ' ') {
      EXPECT_EQ(r.error(), c.expected_prefix);
    }
  }
}

TEST_F(VaultTest, DirectoryInPlaceOfVault) {
  ASSERT_TRUE(get_wallet_dir());
  fs::create_directories(vault());
  // A directory at the path counts as an existing vault, so destroy_vault reports a failed
  // deletion instead of saying the vault was already empty.
  EXPECT_TRUE(*vault_exists());
  auto r = destroy_vault();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "⚠️ Impossible de supprimer le coffre.");
}

TEST_F(VaultTest, DestroyDeletesVaultThenSpendsAndScan) {
  ASSERT_TRUE(get_wallet_dir());
  const fs::path scan = home.wallet_dir() / kScanFileName;
  write_all(spends(), "abc\n");
  write_all(scan, "VSCAN1");
  EXPECT_EQ(*destroy_vault(), "Le coffre était déjà vide.");
  EXPECT_TRUE(fs::exists(spends()));  // left alone when there was no vault
  EXPECT_TRUE(fs::exists(scan));
  // Once a vault exists, the same call also removes the spends and scan files that the first call
  // left in place.
  ASSERT_TRUE(encrypt_vault("pw", kRecord));
  EXPECT_EQ(*destroy_vault(), "🗑️ Coffre-fort nucléarisé avec succès. Adieu !");
  EXPECT_FALSE(fs::exists(vault()));
  EXPECT_FALSE(fs::exists(spends()));
  EXPECT_FALSE(fs::exists(scan));
  EXPECT_FALSE(*vault_exists());
}

TEST_F(VaultTest, WriteFailureKeepsTheOldVault) {
  ASSERT_TRUE(encrypt_vault("pw", kRecord));
  const std::string before = read_all(vault());
  // A file-size limit makes the write fail part-way, as a full disk would (even for root).
  auto r = [&] {
    // The limit lasts only for this lambda, so the checks below run without it. Since any
    // plaintext is accepted, the failure comes from writing: 4096 bytes would need a 4140-byte
    // file, far over 64.
    const test::ScopedFileSizeLimit limit(64);
    return encrypt_vault("pw", std::string(4096, 'x'));
  }();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text().rfind("💾 Erreur Disque/Fichier : ", 0), 0u);
  EXPECT_EQ(read_all(vault()), before);
  int files = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(home.wallet_dir())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(WalletDirTest, XdgDataHomeOnlyWhenAbsolute) {
  test::TempHome home;
  // A relative value is ignored in favour of the folder under the home, so the wallet's place does
  // not depend on the current directory.
  setenv("XDG_DATA_HOME", "relative/path", 1);
  EXPECT_EQ(*get_wallet_dir(), home.wallet_dir());
  const fs::path xdg = home.root() / "xdg";
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  EXPECT_EQ(*get_wallet_dir(), xdg / "VorlcoinWallet");
  EXPECT_TRUE(fs::is_directory(xdg / "VorlcoinWallet"));
  // The environment belongs to the whole process, and an absolute value left set would send later
  // tests to another folder.
  unsetenv("XDG_DATA_HOME");
}

TEST(WalletDirTest, UncreatableDirectory) {
  test::TempHome home;
  // A plain file where a parent folder is needed blocks creation even for root, whom permission
  // bits would not stop.
  write_all(home.root() / ".local", "a file, not a directory");
  auto r = get_wallet_dir();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Impossible de créer le dossier du wallet");
}

}  // namespace
}  // namespace vorl::vault
