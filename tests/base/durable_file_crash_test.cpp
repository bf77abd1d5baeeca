// Crash safety of the durable writes, tried at every point a crash can land: the writes run on a
// file system that stops at a chosen call (that call and every later one fail and change
// nothing) and then loses what was not flushed, as a power cut would: file contents go back to
// what their last fsync made durable, the folder's names to its last fsync. Each call in turn
// is the crash point, so every crash point of the write is enumerated, not sampled. The
// random-kill test beside it (durable_file_test.cpp) keeps checking the real file system.
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/durable_file.h"
#include "base/file_system.h"

namespace vorl {
namespace {

constexpr uid_t kUser = 1000;
constexpr int kFolderFd = 3;

// One folder ("/f") of regular files, kept in memory.
class CrashingFileSystem final : public FileSystem {
 public:
  struct Inode {
    std::string data, synced;
    mode_t mode = 0, synced_mode = 0;
  };

  // Stops at call number `stop_at` (from 0); -1 never.
  explicit CrashingFileSystem(int stop_at = -1) : stop_at_(stop_at) {}

  // A file as if written and flushed long ago.
  void put(const std::string& name, std::string data, mode_t mode = 0600) {
    inodes_.push_back({data, data, mode, mode});
    names_[name] = synced_names_[name] = inodes_.size() - 1;
  }

  // What is left after the crash: only what was flushed. `torn`: the bytes written to a file
  // since its last fsync survive in part (the first half of them, when they extend it), as a
  // cut-off append would.
  [[nodiscard]] CrashingFileSystem after_crash(bool torn = false) const {
    CrashingFileSystem after;
    for (const auto& [name, id] : synced_names_) {
      const Inode& i = inodes_[id];
      std::string data = i.synced;
      if (torn && i.data.size() > i.synced.size() && i.data.starts_with(i.synced))
        data += i.data.substr(i.synced.size(), (i.data.size() - i.synced.size()) / 2);
      after.put(name, data, i.synced_mode);
    }
    return after;
  }

  [[nodiscard]] std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& [name, id] : names_) out[name] = inodes_[id].data;
    return out;
  }
  [[nodiscard]] mode_t mode_of(const std::string& name) const { return inodes_[names_.at(name)].mode; }
  [[nodiscard]] int calls() const { return calls_; }
  [[nodiscard]] bool stopped() const { return stopped_; }
  [[nodiscard]] bool all_closed() const { return open_.empty(); }

  int open_folder(const char* path) override {
    if (!step()) return -1;
    if (std::string_view(path) != "/f") return fail(ENOENT);
    open_[kFolderFd] = Open{-1, false, 0};
    return kFolderFd;
  }
  int lock_exclusive(int) override { return step() ? 0 : -1; }
  std::optional<std::vector<std::string>> list(int) override {
    if (!step()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& [name, id] : names_) out.push_back(name);
    return out;
  }
  int fstatat_nofollow(int, const char* name, struct stat& st) override {
    if (!step()) return -1;
    const auto it = names_.find(name);
    if (it == names_.end()) return fail(ENOENT);
    fill_stat(it->second, st);
    return 0;
  }
  int unlinkat(int, const char* name) override {
    if (!step()) return -1;
    return names_.erase(name) == 1 ? 0 : fail(ENOENT);
  }
  ssize_t getrandom(void* buf, std::size_t n) override {
    if (!step()) return -1;
    auto* p = static_cast<unsigned char*>(buf);
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(++noise_ * 37);
    return static_cast<ssize_t>(n);
  }
  int openat(int, const char* name, int flags, mode_t mode) override {
    if (!step()) return -1;
    auto it = names_.find(name);
    if (it != names_.end() && (flags & O_CREAT) && (flags & O_EXCL)) return fail(EEXIST);
    if (it == names_.end()) {
      if (!(flags & O_CREAT)) return fail(ENOENT);
      inodes_.push_back({"", "", mode, mode});
      it = names_.emplace(name, inodes_.size() - 1).first;
    }
    const int fd = next_fd_++;
    open_[fd] = Open{static_cast<int>(it->second), (flags & O_APPEND) != 0, 0};
    return fd;
  }
  ssize_t write(int fd, const void* p, std::size_t n) override {
    if (!step()) return -1;
    Open& o = open_.at(fd);
    std::string& data = inodes_[o.inode].data;
    if (o.append) o.offset = data.size();
    // Half at a time: the writer must cope with short writes.
    const std::size_t now = n > 1 ? n / 2 : n;
    if (data.size() < o.offset + now) data.resize(o.offset + now);
    std::memcpy(data.data() + o.offset, p, now);
    o.offset += now;
    return static_cast<ssize_t>(now);
  }
  ssize_t pread(int fd, void* p, std::size_t n, off_t at) override {
    if (!step()) return -1;
    const std::string& data = inodes_[open_.at(fd).inode].data;
    const auto from = static_cast<std::size_t>(at);
    if (from >= data.size()) return 0;
    const std::size_t got = std::min(n, data.size() - from);
    std::memcpy(p, data.data() + from, got);
    return static_cast<ssize_t>(got);
  }
  int ftruncate(int fd, off_t size) override {
    if (!step()) return -1;
    inodes_[open_.at(fd).inode].data.resize(static_cast<std::size_t>(size));
    return 0;
  }
  int fchmod(int fd, mode_t mode) override {
    if (!step()) return -1;
    inodes_[open_.at(fd).inode].mode = mode;
    return 0;
  }
  int fstat(int fd, struct stat& st) override {
    if (!step()) return -1;
    fill_stat(static_cast<std::size_t>(open_.at(fd).inode), st);
    return 0;
  }
  int fsync(int fd) override {
    if (!step()) return -1;
    const Open& o = open_.at(fd);
    if (o.inode < 0) {
      synced_names_ = names_;
    } else {
      Inode& i = inodes_[o.inode];
      i.synced = i.data;
      i.synced_mode = i.mode;
    }
    return 0;
  }
  int close(int fd) override {
    open_.erase(fd);  // a descriptor goes with the process in any case
    return step() ? 0 : -1;
  }
  int renameat(int, const char* from, const char* to) override {
    if (!step()) return -1;
    const auto it = names_.find(from);
    if (it == names_.end()) return fail(ENOENT);
    const std::size_t id = it->second;
    names_.erase(it);
    names_[to] = id;
    return 0;
  }
  uid_t geteuid() override { return kUser; }

 private:
  struct Open {
    int inode;  // -1: the folder
    bool append;
    std::size_t offset;
  };

  bool step() {
    if (stop_at_ >= 0 && calls_ >= stop_at_) stopped_ = true;
    ++calls_;
    if (stopped_) errno = EIO;
    return !stopped_;
  }
  static int fail(int e) {
    errno = e;
    return -1;
  }
  void fill_stat(std::size_t id, struct stat& st) const {
    st = {};
    st.st_mode = S_IFREG | inodes_[id].mode;
    st.st_uid = kUser;
    st.st_size = static_cast<off_t>(inodes_[id].data.size());
  }

  int stop_at_;
  int calls_ = 0;
  bool stopped_ = false;
  int next_fd_ = 10;
  unsigned noise_ = 0;
  std::vector<Inode> inodes_;
  std::map<std::string, std::size_t> names_, synced_names_;
  std::map<int, Open> open_;
};

std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The double itself: what was not flushed is lost, what was is kept.
TEST(CrashingFileSystem, LosesWhatWasNotFlushed) {
  CrashingFileSystem fs;
  fs.put("kept", "old");
  const int dir = fs.open_folder("/f");
  const int a = fs.openat(dir, "kept", O_WRONLY | O_APPEND, 0);
  ASSERT_EQ(fs.write(a, "+new", 1), 1);
  const int b = fs.openat(dir, "fresh", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_EQ(fs.write(b, "x", 1), 1);
  ASSERT_EQ(fs.fsync(b), 0);  // its data, not its name
  EXPECT_EQ(fs.after_crash().files(), (std::map<std::string, std::string>{{"kept", "old"}}));
  EXPECT_EQ(fs.after_crash(/*torn=*/false).files().count("fresh"), 0u);
  ASSERT_EQ(fs.fsync(dir), 0);
  EXPECT_EQ(fs.after_crash().files(), (std::map<std::string, std::string>{{"fresh", "x"}, {"kept", "old"}}));
  CrashingFileSystem stopping(1);
  EXPECT_EQ(stopping.open_folder("/f"), kFolderFd);
  EXPECT_EQ(stopping.open_folder("/f"), -1);
  EXPECT_EQ(errno, EIO);
}

constexpr const char* kOld = "version 1: the old content\n";
constexpr const char* kNew = "version 2: the new content, longer than the old\n";
const std::string kStray = ".file.tmp-a1B2c3";  // a killed write's temporary file

CrashingFileSystem replace_setup(int stop_at) {
  CrashingFileSystem fs(stop_at);
  fs.put(".file", kOld);
  fs.put(kStray, "half a write");
  fs.put("other", "untouched");
  return fs;
}

// replace_file_durably stopped at each of its calls in turn: what the crash leaves is the old
// file or the new one with its mode, never a mix or an empty file, nothing else is touched, and
// the next write clears the debris and succeeds.
TEST(DurableFileCrash, ReplaceStoppedAtEveryCallLeavesOldOrNew) {
  CrashingFileSystem whole = replace_setup(-1);
  ASSERT_FALSE(replace_file_durably_on(whole, "/f/.file", bytes(kNew), 0640));
  const int steps = whole.calls();
  ASSERT_GT(steps, 10);
  EXPECT_EQ(whole.after_crash().files(), (std::map<std::string, std::string>{{".file", kNew}, {"other", "untouched"}}));

  int old_left = 0, new_left = 0;
  for (int stop = 0; stop < steps; ++stop) {
    SCOPED_TRACE("stopped at call " + std::to_string(stop));
    CrashingFileSystem fs = replace_setup(stop);
    // Stopped in the last calls (the folder let go), the write has already succeeded.
    const bool succeeded = !replace_file_durably_on(fs, "/f/.file", bytes(kNew), 0640);
    EXPECT_TRUE(fs.stopped());
    CrashingFileSystem after = fs.after_crash();
    auto files = after.files();
    ASSERT_EQ(files.count(".file"), 1u);
    const std::string content = files[".file"];
    ASSERT_TRUE(content == kOld || content == kNew) << content;
    if (succeeded) {
      EXPECT_EQ(content, kNew);
    }
    if (content == kNew) {
      ++new_left;
      EXPECT_EQ(after.mode_of(".file"), 0640u);
    } else {
      ++old_left;
    }
    EXPECT_EQ(files["other"], "untouched");
    for (const auto& [name, data] : files) {
      if (name == ".file" || name == "other") continue;
      EXPECT_TRUE(name.starts_with(temp_prefix(".file"))) << name;
    }
    // The next write after the restart.
    ASSERT_FALSE(replace_file_durably_on(after, "/f/.file", bytes("version 3\n"), 0600));
    EXPECT_EQ(after.after_crash().files(),
              (std::map<std::string, std::string>{{".file", "version 3\n"}, {"other", "untouched"}}));
    EXPECT_TRUE(after.all_closed());
  }
  // The crash points fall on both sides of the durable rename.
  EXPECT_GT(old_left, 0);
  EXPECT_GT(new_left, 0);
  EXPECT_EQ(old_left + new_left, steps);
  std::cout << "[ figures  ] " << steps << " crash points: " << old_left << " leave the old file, " << new_left
            << " the new\n";
}

// append_records_durably stopped at each of its calls, the unflushed bytes lost or cut off part
// way: readers see the old records and none, some or all of the new ones, each whole, and the
// next append cuts an unfinished line off instead of gluing onto it. Also for a file the append
// creates.
TEST(DurableFileCrash, AppendStoppedAtEveryCallLeavesWholeRecords) {
  const std::string before = "a 1\nb 2\n";
  const std::string added = "c 3\nd 4\n";
  for (const bool exists : {true, false}) {
    const std::string old_records = exists ? before : "";
    auto setup = [&](int stop) {
      CrashingFileSystem fs(stop);
      if (exists) fs.put("records", before, 0644);
      return fs;
    };
    CrashingFileSystem whole = setup(-1);
    ASSERT_FALSE(append_records_durably_on(whole, "/f/records", added, 0600));
    const int steps = whole.calls();
    EXPECT_EQ(whole.after_crash().files().at("records"), old_records + added);
    for (const bool torn : {false, true}) {
      int old_left = 0, new_left = 0;
      for (int stop = 0; stop < steps; ++stop) {
        SCOPED_TRACE((exists ? "existing file, " : "new file, ") + std::string(torn ? "torn, " : "") +
                     "stopped at call " + std::to_string(stop));
        CrashingFileSystem fs = setup(stop);
        const bool succeeded = !append_records_durably_on(fs, "/f/records", added, 0600);
        CrashingFileSystem after = fs.after_crash(torn);
        const auto files = after.files();
        const std::string content = files.count("records") ? files.at("records") : "";
        const std::string_view trusted = whole_records(content);
        // The old records whole, then the first whole lines of the new ones (a cut-off write
        // may keep some of several records): never a glued or partial record.
        ASSERT_TRUE(trusted.starts_with(old_records)) << content;
        ASSERT_TRUE(std::string_view(added).starts_with(trusted.substr(old_records.size()))) << content;
        if (succeeded) {
          EXPECT_EQ(trusted, old_records + added);
        }
        (trusted == old_records ? old_left : new_left) += 1;
        ASSERT_FALSE(append_records_durably_on(after, "/f/records", "e 5\n", 0600));
        EXPECT_EQ(after.after_crash().files().at("records"), std::string(trusted) + "e 5\n");
        EXPECT_EQ(after.mode_of("records"), 0600u);
      }
      EXPECT_GT(old_left, 0);
      EXPECT_GT(new_left, 0);
      std::cout << "[ figures  ] " << (exists ? "existing" : "new") << " file" << (torn ? ", torn" : "") << ": "
                << steps << " crash points, " << new_left << " with new records\n";
    }
  }
}

}  // namespace
}  // namespace vorl
