#include "base/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <string_view>

namespace vorl {
namespace {

class RealFileSystem final : public FileSystem {
 public:
  int open_folder(const char* path) override { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }
  int lock_exclusive(int fd) override { return ::flock(fd, LOCK_EX | LOCK_NB); }
  std::optional<std::vector<std::string>> list(int dir_fd) override {
    const int list_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list_fd < 0) return std::nullopt;
    DIR* dir = ::fdopendir(list_fd);
    if (dir == nullptr) {
      ::close(list_fd);
      return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name(e->d_name);
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
  }
  int fstatat_nofollow(int dir_fd, const char* name, struct stat& st) override {
    return ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW);
  }
  int unlinkat(int dir_fd, const char* name) override { return ::unlinkat(dir_fd, name, 0); }
  ssize_t getrandom(void* buf, std::size_t n) override { return ::getrandom(buf, n, 0); }
  int openat(int dir_fd, const char* name, int flags, mode_t mode) override {
    return ::openat(dir_fd, name, flags, mode);
  }
  ssize_t write(int fd, const void* p, std::size_t n) override { return ::write(fd, p, n); }
  ssize_t pread(int fd, void* p, std::size_t n, off_t at) override { return ::pread(fd, p, n, at); }
  int ftruncate(int fd, off_t size) override { return ::ftruncate(fd, size); }
  int fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
  int fstat(int fd, struct stat& st) override { return ::fstat(fd, &st); }
  int fsync(int fd) override { return ::fsync(fd); }
  int close(int fd) override { return ::close(fd); }
  int renameat(int dir_fd, const char* from, const char* to) override { return ::renameat(dir_fd, from, dir_fd, to); }
  uid_t geteuid() override { return ::geteuid(); }
};

}  // namespace

FileSystem& real_file_system() {
  static RealFileSystem fs;
  return fs;
}

}  // namespace vorl
