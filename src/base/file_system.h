// Internal: the system calls the durable writes (durable_file.h) make, behind one interface,
// so that a test can stand in a file system that loses what was not flushed and stops at any
// chosen call: every point at which a crash could land is then tried in turn. The wallet itself
// only ever uses real_file_system(). Each call behaves as the POSIX call of its name: -1 (or
// nullopt) with errno set on failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace vorl {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
  virtual int open_folder(const char* path) = 0;
  // flock(fd, LOCK_EX | LOCK_NB)
  virtual int lock_exclusive(int fd) = 0;
  // The names in the folder open at dir_fd ("." and ".." left out).
  virtual std::optional<std::vector<std::string>> list(int dir_fd) = 0;
  virtual int fstatat_nofollow(int dir_fd, const char* name, struct stat& st) = 0;
  virtual int unlinkat(int dir_fd, const char* name) = 0;
  virtual ssize_t getrandom(void* buf, std::size_t n) = 0;
  virtual int openat(int dir_fd, const char* name, int flags, mode_t mode) = 0;
  virtual ssize_t write(int fd, const void* p, std::size_t n) = 0;
  virtual ssize_t pread(int fd, void* p, std::size_t n, off_t at) = 0;
  virtual int ftruncate(int fd, off_t size) = 0;
  virtual int fchmod(int fd, mode_t mode) = 0;
  virtual int fstat(int fd, struct stat& st) = 0;
  virtual int fsync(int fd) = 0;
  virtual int close(int fd) = 0;
  virtual int renameat(int dir_fd, const char* from, const char* to) = 0;
  virtual uid_t geteuid() = 0;
};

// The system's own calls.
[[nodiscard]] FileSystem& real_file_system();

// replace_file_durably and append_records_durably (durable_file.h) on `fs`: the same steps, the
// same contract.
[[nodiscard]] std::error_code replace_file_durably_on(FileSystem& fs, const std::filesystem::path& file,
                                                      std::span<const std::uint8_t> data, mode_t mode);
[[nodiscard]] std::error_code append_records_durably_on(FileSystem& fs, const std::filesystem::path& file,
                                                        std::string_view records, mode_t mode);

}  // namespace vorl
