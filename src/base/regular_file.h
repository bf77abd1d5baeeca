// Reading the wallet's own small files (the vault, the spent-output list) when anything may sit
// at their paths: a directory, a FIFO that never delivers, a link to an endless device, a file
// grown without bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vorl {

// Reads the file at `path` (links followed) whole into `out`, replacing its content, when it is
// a regular file of at most `max_bytes` bytes. Never blocks on what is not a regular file.
// Errors: the open or read error (ENOENT for a missing file), EISDIR for a directory, EINVAL
// for any other kind of file, EFBIG for a file larger than `max_bytes` (also when it grows
// past it while being read).
[[nodiscard]] std::error_code read_regular_file(const std::filesystem::path& path, std::size_t max_bytes,
                                                std::string& out);
[[nodiscard]] std::error_code read_regular_file(const std::filesystem::path& path, std::size_t max_bytes,
                                                std::vector<std::uint8_t>& out);

}  // namespace vorl
