// The wallet's own record of its ledger scan, so that a refresh opens only what is new: where
// the last scan stopped (ScanResume) for one node and one key, sealed under a key only the
// wallet's Kyber secret gives. It is a cache and nothing more: a file that does not open, or
// whose content does not check, is as no file, and the list is then read from the start.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ledger/ledger_scan.h"
#include "vault/wallet_dir.h"  // kScanFileName

namespace vorl::ledger {

// The largest scan file read: our entries are kept as the scan reads them (a few KB each, their
// inputs' rings left out) and the key images of the whole chain take 32 bytes each.
inline constexpr std::size_t kMaxScanFileBytes = 512u * 1024 * 1024;

// "VSCAN4" + a random 12-byte nonce + AES-256-GCM of the record under
// HKDF-SHA-256(the 2400-byte Kyber secret key, info "vorl scan file v4"), empty when the
// cipher fails. The record names `node` and `own_public_hex`; the derived key is wiped.
[[nodiscard]] std::vector<std::uint8_t> seal_scan_file(const ScanResume& resume, std::string_view node,
                                                       std::string_view own_public_hex,
                                                       std::span<const std::uint8_t> kyber_secret_key);

// The record, when `file` opens under that key, names the same node and public key, and its
// content checks (every hit an output of one of its readable entries, counts and heights
// consistent, the runs covering every element read, nothing left over); nullopt otherwise. A
// file of an earlier version (VSCAN3 and before) never opens.
[[nodiscard]] std::optional<ScanResume> open_scan_file(std::span<const std::uint8_t> file, std::string_view node,
                                                       std::string_view own_public_hex,
                                                       std::span<const std::uint8_t> kyber_secret_key);

// The wallet folder's scan file opened as above (`kyber_secret_hex` decoded as
// expand_kyber_secret decodes it, and wiped); nullopt when there is none or it does not open.
[[nodiscard]] std::optional<ScanResume> load_scan_file(std::string_view node, std::string_view own_public_hex,
                                                       std::string_view kyber_secret_hex);

// Replaces the wallet folder's scan file (replace_file_durably, 0600). A failure is ignored:
// the next refresh reads more, nothing else.
void save_scan_file(const ScanResume& resume, std::string_view node, std::string_view own_public_hex,
                    std::string_view kyber_secret_hex);

// Removes the wallet folder's scan file (a file that would not open, or an abandoned chain).
void discard_scan_file();

}  // namespace vorl::ledger
