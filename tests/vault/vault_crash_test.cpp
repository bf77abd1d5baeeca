// The vault under kills and umasks: whatever instant a write is killed at, the vault is the old
// one or the new one, whole and unlockable; and its files are private whatever the umask.
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <iterator>

#include <gtest/gtest.h>

#include "base/durable_file.h"
#include "support/error_text.h"
#include "support/files.h"
#include "support/kill_at_random.h"
#include "support/temp_home.h"
#include "vault/vault.h"
#include "vault/wallet_dir.h"

namespace vorl::vault {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using test::read_all;
using test::ScopedUmask;

std::string record(const std::string& mnemonic) {
  return R"({"mnemonic":")" + mnemonic +
         R"(","btc_address":"a","btc_pubkey_hex":"p","vorl_address":"v","master_seed_hex":"s",)"
         R"("kyber_secret_hex":"k","dilithium_public_hex":"dp","dilithium_secret_hex":"ds"})";
}

// The vault is written once per case (each costs a key derivation): under the most open umask,
// and under the others the folder only (the file's mode is set explicitly, which the durable
// write's own tests check under every umask).
TEST(VaultFiles, PrivateWhateverTheUmask) {
  for (const mode_t mask : {0000, 0022, 0077}) {
    SCOPED_TRACE(mask);
    const ScopedUmask scoped(mask);
    test::TempHome home;
    if (mask == 0) {
      ASSERT_TRUE(encrypt_vault("pw", record("m")));
      EXPECT_EQ(mode_of(home.wallet_dir() / kVaultFileName), kPrivateFileMode);
    } else {
      ASSERT_TRUE(get_wallet_dir());
    }
    EXPECT_EQ(mode_of(home.wallet_dir()), kPrivateFolderMode);
    // The parents are the user's own folders: made as any program makes them.
    EXPECT_EQ(mode_of(home.root() / ".local"), 0777u & ~mask);
  }
}

TEST(VaultFiles, AnOlderOpenFolderIsTightened) {
  test::TempHome home;
  fs::create_directories(home.wallet_dir());
  fs::permissions(home.wallet_dir(), fs::perms(0755));
  ASSERT_TRUE(get_wallet_dir());
  EXPECT_EQ(mode_of(home.wallet_dir()), kPrivateFolderMode);

  // A wallet folder that is a link to elsewhere: followed, but neither it nor its target is
  // changed (the user chose to put it there).
  const fs::path target = home.root() / "shared";
  fs::create_directories(target);
  fs::permissions(target, fs::perms(0750));
  fs::remove(home.wallet_dir());
  fs::create_directory_symlink(target, home.wallet_dir());
  ASSERT_TRUE(get_wallet_dir());
  EXPECT_EQ(mode_of(target), 0750u);
}

// encrypt_vault runs over and over in a child killed at random instants (most land in the key
// derivation, some in the write, some between write and rename): after every kill the vault
// unlocks to a record that was written whole, at most the killed write's temporary file lies
// beside it, and the next child's writes never trip on it.
TEST(VaultFiles, KilledAtRandomPointsOfEncryptLeavesOldOrNewVault) {
#if defined(__SANITIZE_ADDRESS__)
  // Under the sanitizer with full allocation stacks (the test script's setting) one key
  // derivation takes seconds (OpenSSL allocates on every PBKDF2 iteration): the 200 kills run
  // in the normal build; the durable write itself is killed here in test_base and test_ledger.
  GTEST_SKIP() << "the kills of encrypt_vault run in the normal build";
#endif
  test::TempHome home;
  ASSERT_TRUE(encrypt_vault("pw", record("start")));
  const fs::path vault = home.wallet_dir() / kVaultFileName;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(encrypt_vault("pw", record("start")));
  const auto one = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);

  std::string verified = read_all(vault);
  int unlocked = 0, temps_left = 0;
  const auto stats = test::kill_at_random_points(
      // Up to two and a half writes as the parent measured one: a child that gets less of the
      // processor than the parent had (a loaded machine) still finishes writes inside the window,
      // and since it writes over and over, every instant is still inside some write.
      test::kKillRounds, one * 5 / 2, 16,
      [&, i = 0](int round) mutable {
        return static_cast<bool>(encrypt_vault("pw", record("r" + std::to_string(round) + "-" + std::to_string(i++))));
      },
      [&](int round) {
        const std::string bytes = read_all(vault);
        if (bytes != verified) {
          // Only a vault the last child wrote can differ from the one verified before it.
          auto keys = unlock_vault("pw");
          ASSERT_TRUE(keys) << keys.error();
          ASSERT_TRUE(keys->mnemonic.starts_with("r" + std::to_string(round) + "-")) << keys->mnemonic;
          ++unlocked;
          verified = bytes;
        }
        int temps = 0;
        for (const auto& e : fs::directory_iterator(home.wallet_dir())) {
          const std::string name = e.path().filename().string();
          if (name == kVaultFileName) continue;
          ASSERT_TRUE(name.starts_with(temp_prefix(kVaultFileName))) << name;
          ++temps;
        }
        ASSERT_LE(temps, 1);
        temps_left += temps;
      });
  EXPECT_EQ(stats.kills, test::kKillRounds);
  EXPECT_GT(unlocked, 0);
  ASSERT_TRUE(encrypt_vault("pw", record("end")));
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(home.wallet_dir())) ++files;
  EXPECT_EQ(files, 1);
  EXPECT_EQ(unlock_vault("pw")->mnemonic, "end");
  std::cout << "[ figures  ] " << stats.kills << " kills in " << stats.elapsed.count() << " ms (one write "
            << one.count() << " us), " << unlocked << " new vaults unlocked, " << temps_left
            << " kills left a temporary file\n";
}

}  // namespace
}  // namespace vorl::vault
