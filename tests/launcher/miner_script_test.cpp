#include "launcher/miner_script.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/config.h"
#include "support/error_text.h"
#include "support/temp_home.h"

namespace vorl::launcher {
namespace {

namespace fs = std::filesystem;

const std::string kHost = "vorlxcqyyqhzkrjunzfbqgbdb7xblikymdnjk2dmh5xwn3nrbm4xc7ad.onion";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The node host is process-wide state, so it is saved before being replaced and put back
// afterwards; otherwise tests that run later would see kHost.
class MinerScript : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_host_ = config::node_host();
    config::set_node_host(kHost);
  }
  void TearDown() override { config::set_node_host(saved_host_); }
  test::TempHome home_;
  std::string saved_host_;
};

TEST_F(MinerScript, LinuxTextByteForByte) {
  const std::string address(2368, 'a');
  EXPECT_EQ(miner_script_text("linux", address, kHost),
            "#!/bin/bash\n\n# Lancement du N\xc5\x93ud Vorlcoin\n"
            "echo \"\xf0\x9f\x94\xa5 D\xc3\xa9marrage du N\xc5\x93ud pour aaaaaaaaaaaaaaa...\"\n"
            "./vorlcoin_core 8001 " +
                address + " " + kHost + ":8000 --live\n");
}

// The address goes on the script's command line: only hexadecimal text may get there, whoever
// the caller (save_miner_script refuses the rest with its own text first).
TEST(MinerScriptDeathTest, TheTextIsMadeOnlyForAHexadecimalAddress) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* address : {"", "abc; rm -rf ~", "12 34", "0x12", "abc\n"}) {
    SCOPED_TRACE(address);
    EXPECT_DEATH((void)miner_script_text("linux", address, kHost), "check `is_hex_address\\(address\\)' failed");
  }
}

TEST_F(MinerScript, WindowsTextByteForByte) {
  EXPECT_EQ(miner_script_text("Linux", "0123456789", kHost),
            "@echo off\n:: Lancement du N\xc5\x93ud Vorlcoin\n"
            "echo \xf0\x9f\x94\xa5 Demarrage du Noeud pour 0123456789...\n"
            "vorlcoin_core.exe 8001 0123456789 " +
                kHost +
                ":8000 --live\n"
                "pause\n");
}

// A made folder of kPrivateFolderParent: mode 0700, owned by this user; removed.
void expect_fresh_private_folder(const fs::path& folder) {
  EXPECT_EQ(folder.parent_path(), fs::path(kPrivateFolderParent));
  EXPECT_TRUE(folder.filename().string().starts_with("vorlcoin-miner-")) << folder;
  struct stat st{};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  std::error_code ec;
  fs::remove_all(folder, ec);
}

TEST_F(MinerScript, FolderOrder) {
  const fs::path base = home_.root();
  fs::permissions(base, fs::perms(0755));
  EXPECT_EQ(miner_script_folder(base), base);
  for (const char* name : {"Bureau", "Desktop", "Downloads"}) {
    fs::create_directory(base / name);
    fs::permissions(base / name, fs::perms(0755));  // whatever the umask
  }
  // Two folders are moved aside, then brought back one at a time. Each return must change the
  // answer: Bureau, then Desktop over Bureau, then Downloads over both.
  fs::rename(base / "Desktop", base / "desktop.later");
  fs::rename(base / "Downloads", base / "downloads.later");
  EXPECT_EQ(miner_script_folder(base), base / "Bureau");
  fs::rename(base / "desktop.later", base / "Desktop");
  EXPECT_EQ(miner_script_folder(base), base / "Desktop");
  std::ofstream(base / "Téléchargements") << "a plain file is no folder";
  EXPECT_EQ(miner_script_folder(base), base / "Desktop");
  fs::rename(base / "downloads.later", base / "Downloads");
  EXPECT_EQ(miner_script_folder(base), base / "Downloads");
}

// Only a real directory of this user's that no one else may write to receives the script:
// otherwise whoever controls the folder could replace the script the user then runs.
TEST_F(MinerScript, UntrustedFoldersAreSkipped) {
  const fs::path base = home_.root();
  fs::permissions(base, fs::perms(0755));
  const fs::path elsewhere = base / "elsewhere";
  fs::create_directory(elsewhere);
  fs::create_directory_symlink(elsewhere, base / "Downloads");  // a link, even to our own folder
  fs::create_directory(base / "Téléchargements");
  fs::permissions(base / "Téléchargements", fs::perms(0777));  // writable by everyone
  fs::create_directory(base / "Desktop");
  fs::permissions(base / "Desktop", fs::perms(0775));  // writable by the group
  fs::create_directory(base / "Bureau");
  ASSERT_EQ(::chown((base / "Bureau").c_str(), 65534, 65534), 0);  // another user's (tests run as root)
  // Each named folder fails for its own reason (link, world-writable, group-writable, other
  // owner), so the choice falls back to the base, which is still 0755.
  EXPECT_EQ(miner_script_folder(base), base);
  // A base folder others may write to gives a fresh private folder instead.
  fs::permissions(base, fs::perms(0777));
  const auto fresh = miner_script_folder(base);
  ASSERT_TRUE(fresh) << fresh.error();
  expect_fresh_private_folder(*fresh);
  fs::permissions(base, fs::perms(0755));
}

TEST_F(MinerScript, WritesExecutableFileAndOverwrites) {
  fs::create_directory(home_.root() / "Downloads");
  fs::permissions(home_.root() / "Downloads", fs::perms(0755));  // whatever the umask
  fs::create_directory(home_.root() / "Desktop");
  const std::string address = "ABCDEF0123456789abcdef";
  for (const char* os : {"linux", "windows"}) {
    const fs::path file =
        home_.root() / "Downloads" / (std::string(os) == "linux" ? "start_miner.sh" : "start_miner.bat");
    std::ofstream(file) << "old content that is longer than nothing";
    for (int round = 0; round < 2; ++round) {
      auto r = save_miner_script(os, address);
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, "Script généré avec succès dans :\n" + file.string());
      EXPECT_EQ(read_file(file), miner_script_text(os, address, kHost));
      struct stat st{};
      ASSERT_EQ(::stat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0755u);
    }
  }
  // Nothing but the two scripts was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(home_.root() / "Downloads"), fs::directory_iterator()), 2);
}

TEST_F(MinerScript, NonHexAddressIsRefusedAndNothingWritten) {
  for (const std::string address :
       {"", "abc; rm -rf ~", "abc\ndef", "0x1234", "abcd efgh", "ab\"cd", "abc&calc", "%PATH%", "é"}) {
    auto r = save_miner_script("linux", address);
    ASSERT_FALSE(r) << address;
    EXPECT_EQ(r.error(), "Adresse invalide : une adresse VORL ne contient que des chiffres hexadécimaux");
    auto w = save_miner_script("windows", address);
    ASSERT_FALSE(w) << address;
  }
  EXPECT_TRUE(fs::is_empty(home_.root()));
}

TEST_F(MinerScript, WriteErrorIsReported) {
  fs::create_directory(home_.root() / "Downloads");
  fs::permissions(home_.root() / "Downloads", fs::perms(0755));  // whatever the umask
  fs::create_directory(home_.root() / "Downloads" / "start_miner.sh");  // a folder is in the way
  auto r = save_miner_script("linux", "abcdef");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("Erreur d'écriture : ")) << r.error().text();
  EXPECT_GT(r.error().text().size(), std::string("Erreur d'écriture : ").size());
}

TEST_F(MinerScript, WithoutHomeGoesToAPrivateFolderUnderTmp) {
  // /tmp is writable by everyone; whatever /tmp/Downloads is, the script goes where no one
  // else can reach it.
  const char* saved = std::getenv("HOME");
  // Copied before unsetenv, because the pointer from getenv may not survive a change to the
  // environment.
  const std::string keep = saved ? saved : "";
  unsetenv("HOME");
  auto r = save_miner_script("windows", "abcdef");
  // HOME comes back before the assertions, since a failed ASSERT leaves the test at once.
  setenv("HOME", keep.c_str(), 1);
  ASSERT_TRUE(r) << r.error();
  const std::string prefix = "Script généré avec succès dans :\n";
  ASSERT_TRUE(r->starts_with(prefix)) << *r;
  const fs::path file = r->substr(prefix.size());
  EXPECT_EQ(file.filename(), "start_miner.bat");
  EXPECT_EQ(read_file(file), miner_script_text("windows", "abcdef", kHost));
  // The outcome depends on the machine. A private /tmp/Downloads that already exists is used, and
  // just the script is removed from it; otherwise the fresh folder is checked and deleted whole.
  if (is_private_folder("/tmp/Downloads")) {
    EXPECT_EQ(file.parent_path(), fs::path("/tmp/Downloads"));
    std::error_code ec;
    fs::remove(file, ec);
  } else {
    expect_fresh_private_folder(file.parent_path());
  }
}

}  // namespace
}  // namespace vorl::launcher
