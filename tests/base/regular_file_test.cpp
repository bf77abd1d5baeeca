// Reading the wallet's own files whatever sits at their paths.
#include "base/regular_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "base/runtime.h"

namespace vorl {
namespace {

namespace fs = std::filesystem;

class RegularFile : public ::testing::Test {
 protected:
  RegularFile() {
    std::string tmpl = (fs::temp_directory_path() / "vorl-regular-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer; dir_ then
    // takes a copy that outlives tmpl.
    dir_ = ::mkdtemp(tmpl.data());
  }
  ~RegularFile() override {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, as an exception leaving a
    // destructor would end the program.
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(RegularFile, ReadsWholeFilesUpToTheBound) {
  const fs::path p = dir_ / "f";
  // The unnamed stream is destroyed at the end of the statement, so the bytes are flushed and the
  // file closed before it is read.
  std::ofstream(p, std::ios::binary) << "hello";
  std::string s = "old";
  // The bound is inclusive: 5 bytes pass with a bound of 5 and fail with 4. The earlier content of
  // s is replaced, not appended to.
  EXPECT_FALSE(read_regular_file(p, 5, s));
  EXPECT_EQ(s, "hello");
  std::vector<std::uint8_t> v;
  EXPECT_FALSE(read_regular_file(p, 5, v));
  EXPECT_EQ(v, (std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(read_regular_file(p, 4, s), std::errc::file_too_large);
  std::ofstream(dir_ / "empty");
  EXPECT_FALSE(read_regular_file(dir_ / "empty", 0, s));
  EXPECT_TRUE(s.empty());
  fs::create_symlink(p, dir_ / "link");  // a link to a regular file is that file
  EXPECT_FALSE(read_regular_file(dir_ / "link", 10, s));
  EXPECT_EQ(s, "hello");
}

TEST_F(RegularFile, AnythingElseIsRefusedAtOnce) {
  std::string s;
  EXPECT_EQ(read_regular_file(dir_ / "missing", 10, s), std::errc::no_such_file_or_directory);
  EXPECT_EQ(read_regular_file(dir_, 10, s), std::errc::is_a_directory);
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read_regular_file(dir_ / "fifo", 10, s), std::errc::invalid_argument);  // no writer: not waited for
  // A plain blocking open of a FIFO for reading waits until a writer appears, so the time limit
  // would expose a lost non-blocking open, provided the call returned at all.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  fs::create_symlink("/dev/zero", dir_ / "zero");
  EXPECT_EQ(read_regular_file(dir_ / "zero", 10, s), std::errc::invalid_argument);
  // A file that reports no size but keeps giving (as /proc files do) stops at the bound.
  EXPECT_EQ(read_regular_file("/proc/self/maps", 16, s), std::errc::file_too_large);
  EXPECT_TRUE(s.empty());
}

TEST(OpenFileLimit, SoftLimitIsRaisedToTheHardOne) {
  struct rlimit lim{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
  // With a hard limit below 64, the setrlimit call that follows would be rejected, since a soft
  // limit may not exceed the hard one.
  if (lim.rlim_max == RLIM_INFINITY || lim.rlim_max < 64) GTEST_SKIP() << "no finite hard limit to raise to";
  struct rlimit low = lim;
  // Only the soft limit drops, leaving a gap to raise. The limit belongs to the whole process, so
  // later tests run with the raised value.
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  EXPECT_EQ(raise_open_file_limit(), static_cast<std::uint64_t>(lim.rlim_max));
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &low), 0);
  EXPECT_EQ(low.rlim_cur, lim.rlim_max);
}

}  // namespace
}  // namespace vorl
