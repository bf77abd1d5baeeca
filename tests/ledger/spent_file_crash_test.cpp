// The spent-coin list under kills and umasks: whatever instant an append is killed at, the list
// reads back as the old records or the old ones and the new, each whole; and the file is private
// whatever the umask.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "base/durable_file.h"
#include "ledger/spent_file.h"
#include "support/files.h"
#include "support/kill_at_random.h"
#include "support/temp_home.h"
#include "vault/wallet_dir.h"

namespace vorl::ledger {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using test::read_all;

// A capsule-sized record, unique to (round, i).
std::string capsule(int round, long i) {
  std::string c = "r" + std::to_string(round) + "-" + std::to_string(i) + "-";
  c.resize(2176, 'c');
  return c;
}

TEST(SpentFileModes, PrivateWhateverTheUmask) {
  for (const mode_t mask : {0000, 0022, 0077}) {
    SCOPED_TRACE(mask);
    const mode_t old = ::umask(mask);
    {
      test::TempHome home;
      append_spent(std::vector<std::string>{"abc"});
      EXPECT_EQ(mode_of(home.wallet_dir()), kPrivateFolderMode);
      EXPECT_EQ(mode_of(home.wallet_dir() / vault::kSpendsFileName), kPrivateFileMode);
      EXPECT_EQ(load_spent_set(), (SpentSet{"abc"}));
    }
    ::umask(old);
  }
  // A list written 0644 by an earlier version is tightened by the next append.
  test::TempHome home;
  fs::create_directories(home.wallet_dir());
  const fs::path spends = home.wallet_dir() / vault::kSpendsFileName;
  std::ofstream(spends) << "old\n";
  fs::permissions(spends, fs::perms(0644));
  append_spent(std::vector<std::string>{"new"});
  EXPECT_EQ(mode_of(spends), kPrivateFileMode);
  EXPECT_EQ(load_spent_set(), (SpentSet{"old", "new"}));
}

// A half line (an append still running, or one that was killed) is not read as a spent coin,
// and the next append does not glue its first record onto it.
TEST(SpentFileModes, HalfALineIsNeitherReadNorGluedOnto) {
  test::TempHome home;
  fs::create_directories(home.wallet_dir());
  const fs::path spends = home.wallet_dir() / vault::kSpendsFileName;
  std::ofstream(spends, std::ios::binary) << "whole\nhal";
  EXPECT_EQ(load_spent_set(), (SpentSet{"whole"}));
  append_spent(std::vector<std::string>{"next"});
  EXPECT_EQ(read_all(spends), "whole\nnext\n");
  EXPECT_EQ(load_spent_set(), (SpentSet{"whole", "next"}));
}

// append_spent runs over and over in a child killed at random instants, each call recording
// two spent coins: after every kill the whole lines are the old records then the killed
// writer's in order (load_spent_set reads exactly those), and the next child's appends never
// glue onto what a kill left.
TEST(SpentFileModes, AppendKilledAtRandomPointsLeavesWholeRecords) {
  test::TempHome home;
  const fs::path spends = home.wallet_dir() / vault::kSpendsFileName;
  std::vector<std::string> lines = {"start-0", "start-1"};
  append_spent(std::vector<std::string>{lines[0]});
  const auto t0 = std::chrono::steady_clock::now();
  append_spent(std::vector<std::string>{lines[1]});
  const auto one = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  // Kills spread over a few appends, whatever this machine's speed.
  const auto max_delay =
      std::clamp(3 * one, test::kMinKillWindow, std::max(test::kMinKillWindow, std::chrono::microseconds(50000)));
  int torn = 0;
  const auto stats = test::kill_at_random_points(
      test::kKillRounds, max_delay, 42,
      [&, i = 0L](int round) mutable {
        append_spent(std::vector<std::string>{capsule(round, i), capsule(round, i + 1)});
        i += 2;
        return true;
      },
      [&](int round) {
        const std::string text = read_all(spends);
        const std::string_view whole = whole_records(text);
        if (whole.size() != text.size()) ++torn;
        std::size_t at = 0, index = 0;
        long next = 0;
        while (at < whole.size()) {
          const std::size_t nl = whole.find('\n', at);
          const std::string line(whole.substr(at, nl - at));
          at = nl + 1;
          if (index < lines.size()) {
            ASSERT_EQ(line, lines[index]) << "an earlier record changed";
          } else {
            ASSERT_EQ(line, capsule(round, next)) << "not the killed writer's next record";
            ++next;
            lines.push_back(line);
          }
          ++index;
        }
        ASSERT_EQ(index, lines.size()) << "records lost";
        ASSERT_EQ(load_spent_set(), SpentSet(lines.begin(), lines.end()));
      });
  EXPECT_EQ(stats.kills, test::kKillRounds);
  EXPECT_GT(lines.size(), 2u);
  append_spent(std::vector<std::string>{"last"});
  lines.push_back("last");
  EXPECT_EQ(load_spent_set(), SpentSet(lines.begin(), lines.end()));
  EXPECT_EQ(whole_records(read_all(spends)).size(), read_all(spends).size());
  std::cout << "[ figures  ] " << stats.kills << " kills in " << stats.elapsed.count() << " ms, " << lines.size()
            << " records, " << torn << " kills left half a line\n";
}

}  // namespace
}  // namespace vorl::ledger
