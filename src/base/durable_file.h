// The one way the wallet writes its files so that a crash, a kill or a power cut at any moment
// leaves either the old content or the new, never a mix, and never debris a later write trips on.
//
// Every write takes an advisory lock (flock) on the file's folder for its duration, so writers
// in this and other processes never interleave; a killed writer's lock goes with it.
//
// Temporary files are named "." + the file's name (its own leading dot not doubled) + ".tmp-" +
// kTempSuffixChars letters or digits, e.g. ".vorlcoin_vault.tmp-a1B2c3". Such a name left in the
// folder belongs to a write that never finished (only a lock holder makes one, and it renames or
// removes it before letting go): the next write of the same file removes it, and nothing else
// (only regular files of this user, only in that folder, only that file's pattern).
//
// Errors are the system's (std::generic_category), which each caller turns into its own French
// text: the vault and the settings "💾 Erreur Disque/Fichier : " + the system's text (their
// FileError kinds), the miner script "Erreur d'écriture : " + the system's text; the spent-coin
// list ignores them (its coins then stay offered).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace vorl {

// Files holding secrets or the wallet's own records; folders holding them.
inline constexpr mode_t kPrivateFileMode = 0600;
inline constexpr mode_t kPrivateFolderMode = 0700;

inline constexpr std::string_view kTempInfix = ".tmp-";
inline constexpr std::size_t kTempSuffixChars = 6;

// A write holds the folder lock for milliseconds; a holder that does not let go within this
// (a stopped process, another program holding it) fails the write rather than hanging the
// window whose main thread writes the vault.
inline constexpr std::chrono::milliseconds kFolderLockWait{10000};

// "." + name (unless it already begins with one) + ".tmp-": what every temporary file of the
// file called `name` begins with.
[[nodiscard]] std::string temp_prefix(std::string_view name);

// Replaces `file` with exactly `data`: a temporary file in the same folder (created exclusively,
// links never followed) is written whole, given `mode` whatever the umask, flushed to disk
// (fsync), renamed over `file` (a link at `file` is replaced, not followed) and the folder is
// flushed so that the rename itself survives a power cut. Before that, stray temporary files
// of `file` are removed. On any failure the temporary file is removed and `file` is untouched.
// Errors: the open/write/fsync/rename error; EWOULDBLOCK when the folder lock is not had
// within kFolderLockWait.
[[nodiscard]] std::error_code replace_file_durably(const std::filesystem::path& file,
                                                   std::span<const std::uint8_t> data, mode_t mode = kPrivateFileMode);
[[nodiscard]] std::error_code replace_file_durably(const std::filesystem::path& file, std::string_view data,
                                                   mode_t mode = kPrivateFileMode);

// Appends `records` (whole lines, each ending with "\n") to `file` (links followed), creating
// it with `mode` when missing, and flushes it to disk (fsync; the folder too when the file was
// created). A file of this user with another mode is given `mode`. A last line without its
// "\n" (an append that was killed part-way) is cut off first, so the new records never glue
// onto it. Only a regular file is written (never waited on: a FIFO is refused at once).
// Errors: the open/write/fsync error; EINVAL when `file` is not a regular file or `records`
// does not end with "\n"; EWOULDBLOCK when the folder lock is not had within kFolderLockWait.
// A failure part-way leaves at most an unfinished last line, which readers skip (below) and
// the next append cuts off.
[[nodiscard]] std::error_code append_records_durably(const std::filesystem::path& file, std::string_view records,
                                                     mode_t mode = kPrivateFileMode);

// The part of a file written by append_records_durably that readers may trust: everything up
// to and including its last "\n" (an unfinished last line is an append still running or one
// that was killed).
[[nodiscard]] std::string_view whole_records(std::string_view text);

}  // namespace vorl
