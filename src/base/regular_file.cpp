/*
 * Reads a regular file into a string or a byte vector through one shared template. The kind and
 * size are tested on the open descriptor, not on the path, so the file tested is the one then
 * read. The size bound is applied to what fstat reports and again as bytes arrive. On an error the
 * output is left empty.
 */
#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace vorl {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

template <class Buffer>
std::error_code read_into(const std::filesystem::path& path, std::size_t max_bytes, Buffer& out) {
  out.clear();
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return last_error();
  std::error_code ec;
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    ec = last_error();
  } else if (S_ISDIR(st.st_mode)) {
    ec = std::make_error_code(std::errc::is_a_directory);
  } else if (!S_ISREG(st.st_mode)) {
    ec = std::make_error_code(std::errc::invalid_argument);
  } else if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    ec = std::make_error_code(std::errc::file_too_large);
  } else {
    // One byte more than allowed tells a file that grew past the bound from one that did not.
    out.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
      if (got == out.size()) {
        if (out.size() > max_bytes) {
          ec = std::make_error_code(std::errc::file_too_large);
          break;
        }
        // With a bound of 100 and a reported size of 40, the buffer goes from 41 to 82 to 101
        // bytes; filling all 101 proves the file too large.
        out.resize(std::min(max_bytes + 1, out.size() * 2));
      }
      const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      if (n < 0) {
        // Interrupted by a signal before any byte arrived: `got` is unchanged, so the read is
        // simply repeated.
        if (errno == EINTR) continue;
        ec = last_error();
        break;
      }
      // A file that shrank after fstat ends here early and gives a shorter result, not an error.
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(ec ? 0 : got);
  }
  ::close(fd);
  return ec;
}

}  // namespace

std::error_code read_regular_file(const std::filesystem::path& path, std::size_t max_bytes, std::string& out) {
  return read_into(path, max_bytes, out);
}

std::error_code read_regular_file(const std::filesystem::path& path, std::size_t max_bytes,
                                  std::vector<std::uint8_t>& out) {
  return read_into(path, max_bytes, out);
}

}  // namespace vorl
