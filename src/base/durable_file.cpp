#include "base/durable_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

#include "base/file_system.h"

namespace vorl {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() { return {errno, std::generic_category()}; }
std::error_code error_of(std::errc e) { return std::make_error_code(e); }

constexpr std::string_view kSuffixAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Fresh names tried before giving up: each is 62^6 to one against a clash.
constexpr int kTempNameAttempts = 100;
constexpr std::chrono::milliseconds kLockRetryPause{2};

class Fd {
 public:
  explicit Fd(FileSystem& fs, int fd = -1) : fs_(fs), fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool ok() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) fs_.close(fd_);
    fd_ = fd;
  }
  // Closes now and reports what close said (a delayed write error shows up here).
  [[nodiscard]] std::error_code close() {
    const int fd = fd_;
    fd_ = -1;
    return fs_.close(fd) == 0 ? std::error_code{} : last_error();
  }

 private:
  FileSystem& fs_;
  int fd_;
};

// The folder of `file`, opened and locked for the rest of one write. The lock is dropped with
// the descriptor.
struct LockedFolder {
  explicit LockedFolder(FileSystem& fs) : fd(fs) {}
  Fd fd;
  bool locked = false;
};

std::error_code lock_folder(FileSystem& sys, const fs::path& file, LockedFolder& out) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  out.fd.reset(sys.open_folder(folder.c_str()));
  if (!out.fd.ok()) return last_error();
  const auto deadline = std::chrono::steady_clock::now() + kFolderLockWait;
  for (;;) {
    if (sys.lock_exclusive(out.fd.get()) == 0) {
      out.locked = true;
      return {};
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return {};  // a file system without flock: write unlocked
    if (std::chrono::steady_clock::now() >= deadline) return error_of(std::errc::operation_would_block);
    std::this_thread::sleep_for(kLockRetryPause);
  }
}

bool is_temp_name(std::string_view entry, std::string_view prefix) {
  if (entry.size() != prefix.size() + kTempSuffixChars || !entry.starts_with(prefix)) return false;
  return entry.substr(prefix.size()).find_first_not_of(kSuffixAlphabet) == std::string_view::npos;
}

// Removes what a killed write of a file with temporary names `prefix`… left in the folder.
// Only called with the folder lock held: no live write of ours has such a file then.
void remove_stray_temps(FileSystem& sys, int dir_fd, std::string_view prefix) {
  const auto names = sys.list(dir_fd);
  if (!names) return;
  for (const std::string& name : *names) {
    if (!is_temp_name(name, prefix)) continue;
    struct stat st{};
    if (sys.fstatat_nofollow(dir_fd, name.c_str(), st) != 0) continue;
    if (S_ISREG(st.st_mode) && st.st_uid == sys.geteuid()) sys.unlinkat(dir_fd, name.c_str());
  }
}

std::error_code write_all(FileSystem& sys, int fd, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = sys.write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return error_of(std::errc::io_error);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Creates a fresh temporary file for `prefix` in the folder; its name goes to `name`.
std::error_code create_temp(FileSystem& sys, int dir_fd, const std::string& prefix, Fd& out, std::string& name) {
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::array<unsigned char, kTempSuffixChars> noise{};
    if (sys.getrandom(noise.data(), noise.size()) != static_cast<ssize_t>(noise.size())) {
      if (errno == EINTR) continue;
      return last_error();
    }
    name = prefix;
    for (const unsigned char b : noise) name += kSuffixAlphabet[b % kSuffixAlphabet.size()];
    out.reset(sys.openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                         kPrivateFileMode));
    if (out.ok()) return {};
    if (errno != EEXIST) return last_error();
  }
  return error_of(std::errc::file_exists);
}

// Cuts an unfinished last line off the file open at `fd` (`size` bytes long).
std::error_code cut_unfinished_line(FileSystem& sys, int fd, off_t size) {
  std::array<char, 4096> buf{};
  off_t end = size;
  while (end > 0) {
    const off_t start = end > static_cast<off_t>(buf.size()) ? end - static_cast<off_t>(buf.size()) : 0;
    const auto want = static_cast<std::size_t>(end - start);
    std::size_t got = 0;
    while (got < want) {
      const ssize_t n = sys.pread(fd, buf.data() + got, want - got, start + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return last_error();
      if (n == 0) return error_of(std::errc::io_error);
      got += static_cast<std::size_t>(n);
    }
    for (std::size_t i = want; i > 0; --i) {
      if (buf[i - 1] == '\n') {
        const off_t keep = start + static_cast<off_t>(i);
        if (keep == size) return {};
        return sys.ftruncate(fd, keep) == 0 ? std::error_code{} : last_error();
      }
    }
    end = start;
  }
  return sys.ftruncate(fd, 0) == 0 ? std::error_code{} : last_error();
}

}  // namespace

std::string temp_prefix(std::string_view name) {
  // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) about "." + std::string.
  std::string prefix = name.starts_with('.') ? "" : ".";
  prefix += name;
  prefix += kTempInfix;
  return prefix;
}

std::error_code replace_file_durably_on(FileSystem& sys, const fs::path& file, std::span<const std::uint8_t> data,
                                        mode_t mode) {
  LockedFolder folder(sys);
  if (auto ec = lock_folder(sys, file, folder)) return ec;
  const std::string name = file.filename().string();
  if (name.empty() || name == "." || name == "..") return error_of(std::errc::is_a_directory);
  const std::string prefix = temp_prefix(name);
  if (folder.locked) remove_stray_temps(sys, folder.fd.get(), prefix);

  Fd tmp(sys);
  std::string tmp_name;
  if (auto ec = create_temp(sys, folder.fd.get(), prefix, tmp, tmp_name)) return ec;
  std::error_code ec = write_all(sys, tmp.get(), data);
  // Explicit, since the mode given at creation passes through the umask.
  if (!ec && sys.fchmod(tmp.get(), mode) != 0) ec = last_error();
  if (!ec && sys.fsync(tmp.get()) != 0) ec = last_error();
  if (auto closed = tmp.close(); !ec) ec = closed;
  if (!ec && sys.renameat(folder.fd.get(), tmp_name.c_str(), name.c_str()) != 0) ec = last_error();
  if (ec) {
    sys.unlinkat(folder.fd.get(), tmp_name.c_str());
    return ec;
  }
  // The new name is only durable once the folder is.
  if (sys.fsync(folder.fd.get()) != 0) return last_error();
  return {};
}

std::error_code replace_file_durably(const fs::path& file, std::span<const std::uint8_t> data, mode_t mode) {
  return replace_file_durably_on(real_file_system(), file, data, mode);
}

std::error_code replace_file_durably(const fs::path& file, std::string_view data, mode_t mode) {
  return replace_file_durably(file, {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, mode);
}

std::error_code append_records_durably(const fs::path& file, std::string_view records, mode_t mode) {
  return append_records_durably_on(real_file_system(), file, records, mode);
}

std::error_code append_records_durably_on(FileSystem& sys, const fs::path& file, std::string_view records,
                                          mode_t mode) {
  if (records.empty()) return {};
  if (records.back() != '\n') return error_of(std::errc::invalid_argument);
  LockedFolder folder(sys);
  if (auto ec = lock_folder(sys, file, folder)) return ec;
  const std::string name = file.filename().string();
  // O_NONBLOCK: opening a FIFO put at this path would otherwise wait for a reader.
  // Read as well as written: an unfinished last line is looked for before appending.
  constexpr int kFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  bool created = false;
  Fd fd(sys, sys.openat(folder.fd.get(), name.c_str(), kFlags, 0));
  if (!fd.ok() && errno == ENOENT) {
    fd.reset(sys.openat(folder.fd.get(), name.c_str(), kFlags | O_CREAT | O_EXCL, kPrivateFileMode));
    created = fd.ok();
  }
  if (!fd.ok()) return last_error();
  struct stat st{};
  if (sys.fstat(fd.get(), st) != 0) return last_error();
  if (!S_ISREG(st.st_mode)) return error_of(std::errc::invalid_argument);
  if (st.st_uid == sys.geteuid() && (st.st_mode & 07777) != mode && sys.fchmod(fd.get(), mode) != 0)
    return last_error();
  // Cutting is only safe when no other writer can be part-way through its own line.
  if (folder.locked && st.st_size > 0) {
    if (auto ec = cut_unfinished_line(sys, fd.get(), st.st_size)) return ec;
  }
  if (auto ec = write_all(sys, fd.get(), {reinterpret_cast<const std::uint8_t*>(records.data()), records.size()}))
    return ec;
  if (sys.fsync(fd.get()) != 0) return last_error();
  if (auto ec = fd.close()) return ec;
  if (created && sys.fsync(folder.fd.get()) != 0) return last_error();
  return {};
}

std::string_view whole_records(std::string_view text) {
  const std::size_t last = text.rfind('\n');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

}  // namespace vorl
