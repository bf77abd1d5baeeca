#include "base/durable_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/kill_at_random.h"

namespace vorl {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using test::read_all;
using test::ScopedUmask;
using test::write_all;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class DurableFileTest : public ::testing::Test {
 protected:
  DurableFileTest() {
    std::string tmpl = (fs::temp_directory_path() / "vorl-durable-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
  }
  ~DurableFileTest() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST(TempPrefix, OneLeadingDot) {
  EXPECT_EQ(temp_prefix(".vorlcoin_vault"), ".vorlcoin_vault.tmp-");
  EXPECT_EQ(temp_prefix("start_miner.sh"), ".start_miner.sh.tmp-");
}

TEST_F(DurableFileTest, ReplaceWritesExactlyWithTheModeWhateverTheUmask) {
  for (const mode_t mask : {0000, 0022, 0077, 0277}) {
    SCOPED_TRACE(mask);
    const ScopedUmask scoped(mask);
    const fs::path file = dir_ / ".secret";
    ASSERT_FALSE(replace_file_durably(file, std::string_view("first")));
    EXPECT_EQ(read_all(file), "first");
    EXPECT_EQ(mode_of(file), kPrivateFileMode);
    ASSERT_FALSE(replace_file_durably(file, std::string_view("second, longer"), 0755));
    EXPECT_EQ(read_all(file), "second, longer");
    EXPECT_EQ(mode_of(file), 0755u);
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{".secret"});
    fs::remove(file);
  }
}

TEST_F(DurableFileTest, ReplaceRemovesOnlyThisFilesStrayTemps) {
  const fs::path file = dir_ / ".vorlcoin_vault";
  write_all(file, "old");
  // Left by killed writes of this file: removed.
  write_all(dir_ / ".vorlcoin_vault.tmp-a1B2c3", "half");
  write_all(dir_ / ".vorlcoin_vault.tmp-zzzzzz", "");
  // Not ours, or not a temporary file of this file: kept.
  const std::vector<std::string> kept = {".other.tmp-a1B2c3", ".vorlcoin_vault.tmp-a1B2c",
                                         ".vorlcoin_vault.tmp-a1B2c34", ".vorlcoin_vault.tmp-a1B2c!",
                                         "vorlcoin_vault.tmp-a1B2c3"};
  for (const auto& n : kept) write_all(dir_ / n, "keep");
  fs::create_directory(dir_ / ".vorlcoin_vault.tmp-dir123");
  fs::create_symlink(dir_ / ".other.tmp-a1B2c3", dir_ / ".vorlcoin_vault.tmp-link12");

  ASSERT_FALSE(replace_file_durably(file, std::string_view("new")));
  EXPECT_EQ(read_all(file), "new");
  std::vector<std::string> expected = kept;
  expected.push_back(".vorlcoin_vault");
  expected.push_back(".vorlcoin_vault.tmp-dir123");
  expected.push_back(".vorlcoin_vault.tmp-link12");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir_), expected);
  EXPECT_EQ(read_all(dir_ / ".other.tmp-a1B2c3"), "keep");
}

TEST_F(DurableFileTest, ReplaceTakesTheLinksPlaceWithoutFollowingIt) {
  const fs::path target = dir_ / "elsewhere";
  write_all(target, "untouched");
  fs::create_symlink(target, dir_ / "file");
  ASSERT_FALSE(replace_file_durably(dir_ / "file", std::string_view("new")));
  EXPECT_FALSE(fs::is_symlink(dir_ / "file"));
  EXPECT_EQ(read_all(dir_ / "file"), "new");
  EXPECT_EQ(read_all(target), "untouched");
}

TEST_F(DurableFileTest, FailedReplaceKeepsTheOldFileAndLeavesNoTemp) {
  const fs::path file = dir_ / "file";
  write_all(file, "old");
  // A file-size limit makes the write fail part-way, as a full disk would (even for root).
  const auto ec = [&] {
    const test::ScopedFileSizeLimit limit(64);
    return replace_file_durably(file, std::string(4096, 'x'));
  }();
  EXPECT_EQ(ec, std::errc::file_too_large);
  EXPECT_EQ(read_all(file), "old");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"file"});

  // A folder that does not exist: nothing made anywhere.
  EXPECT_EQ(replace_file_durably(dir_ / "missing" / "file", std::string_view("x")),
            std::errc::no_such_file_or_directory);
}

TEST_F(DurableFileTest, AppendCreatesPrivateAndTightensAnOlderFile) {
  for (const mode_t mask : {0000, 0022, 0077, 0277}) {
    SCOPED_TRACE(mask);
    const ScopedUmask scoped(mask);
    const fs::path file = dir_ / ".list";
    ASSERT_FALSE(append_records_durably(file, "a\n"));
    ASSERT_FALSE(append_records_durably(file, "b\nc\n"));
    EXPECT_EQ(read_all(file), "a\nb\nc\n");
    EXPECT_EQ(mode_of(file), kPrivateFileMode);
    fs::remove(file);
  }
  const fs::path older = dir_ / "older";
  write_all(older, "x\n");
  fs::permissions(older, fs::perms(0644));
  ASSERT_FALSE(append_records_durably(older, "y\n"));
  EXPECT_EQ(read_all(older), "x\ny\n");
  EXPECT_EQ(mode_of(older), kPrivateFileMode);
}

TEST_F(DurableFileTest, AppendCutsAnUnfinishedLineFirst) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  const std::string long_line(10000, 'q');  // longer than one read-back block
  const Case cases[] = {
      {"whole lines", "a\nb\n", "a\nb\nnew\n"},
      {"half a line", "a\nb\nhal", "a\nb\nnew\n"},
      {"only half a line", "hal", "new\n"},
      {"a long half line", "a\n" + long_line, "a\nnew\n"},
      {"a long whole line then half", long_line + "\n" + long_line, long_line + "\nnew\n"},
      {"empty", "", "new\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir_ / "list";
    write_all(file, c.before);
    ASSERT_FALSE(append_records_durably(file, "new\n"));
    EXPECT_EQ(read_all(file), c.after);
  }
}

TEST_F(DurableFileTest, AppendRefusesWhatIsNotWholeLinesOrNotAFile) {
  const fs::path file = dir_ / "list";
  EXPECT_EQ(append_records_durably(file, "no line feed"), std::errc::invalid_argument);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(append_records_durably(file, ""));  // nothing to add
  EXPECT_FALSE(fs::exists(file));

  fs::create_directory(file);
  EXPECT_TRUE(append_records_durably(file, "a\n"));
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);  // no reader ever comes: refused, not waited on
  EXPECT_TRUE(append_records_durably(file, "a\n"));
  fs::remove(file);
  fs::create_symlink("/dev/null", file);
  EXPECT_EQ(append_records_durably(file, "a\n"), std::errc::invalid_argument);
}

TEST(WholeRecords, UpToTheLastLineFeed) {
  EXPECT_EQ(whole_records(""), "");
  EXPECT_EQ(whole_records("half"), "");
  EXPECT_EQ(whole_records("a\n"), "a\n");
  EXPECT_EQ(whole_records("a\nb\nhal"), "a\nb\n");
}

// Version n of the file: its number, then a body that only a whole write of version n has.
std::string version_text(long n) {
  constexpr std::size_t kBody = 16 * 1024;  // many pages: a write can be cut between them
  return std::to_string(n) + ":" + std::string(kBody, static_cast<char>('a' + n % 26)) + ":end";
}

long version_of(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return -1;
  const long n = std::stol(text.substr(0, colon));
  return text == version_text(n) ? n : -1;
}

// The file is replaced over and over and the writer is killed at random instants: after every
// kill the file is one whole version, never older than the last one seen, at most the killed
// write's own temporary file lies beside it, and the next writer (next round) never trips on it.
TEST_F(DurableFileTest, ReplaceKilledAtRandomPointsLeavesOldOrNew) {
  const fs::path file = dir_ / ".file";
  ASSERT_FALSE(replace_file_durably(file, version_text(0)));
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_FALSE(replace_file_durably(file, version_text(0)));
  const auto one = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  // Kills spread over a few writes, whatever this machine's speed.
  const auto max_delay =
      std::clamp(2 * one, test::kMinKillWindow, std::max(test::kMinKillWindow, std::chrono::microseconds(20000)));

  long seen = 0;
  constexpr long kPerRound = 1000000;  // versions written in round r start at (r + 1) * kPerRound
  int changed = 0, temps_left = 0;
  // Half the rounds of the vault's and the spent list's kills, which run this same write.
  const int rounds = test::kKillRounds / 2;
  const auto stats = test::kill_at_random_points(
      rounds, max_delay, 20261215,
      [&, next = 0L](int round) mutable {
        if (next == 0) next = (round + 1) * kPerRound;
        return !replace_file_durably(file, version_text(next++));
      },
      [&](int) {
        const long v = version_of(read_all(file));
        ASSERT_GE(v, seen) << "neither the old file nor a new one";
        if (v != seen) ++changed;
        seen = v;
        int temps = 0;
        for (const auto& name : names_in(dir_)) {
          if (name == ".file") continue;
          ASSERT_TRUE(name.starts_with(temp_prefix(".file"))) << name;
          ++temps;
        }
        ASSERT_LE(temps, 1);
        temps_left += temps;
      });
  EXPECT_EQ(stats.kills, rounds);
  // The kills landed both before and after renames, and some mid-write.
  EXPECT_GT(changed, 0);
  EXPECT_GT(temps_left, 0);
  ASSERT_FALSE(replace_file_durably(file, version_text(1)));
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{".file"});
  std::cout << "[ figures  ] " << stats.kills << " kills in " << stats.elapsed.count() << " ms, " << changed
            << " after a rename, " << temps_left << " mid-write (temporary file left)\n";
}

}  // namespace
}  // namespace vorl
