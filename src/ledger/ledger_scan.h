// The trial opening of ledger outputs with the wallet's Kyber768 key: the hottest path of the
// wallet (every balance, history, transfer and ticket opens every sealed output of the chain).
// The key is expanded once per scan and the outputs are opened on every core; results come
// back in the node's order.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "crypto/mlkem768.h"
#include "ledger/ledger_list.h"
#include "ledger/owned_output.h"

namespace vorl {

// Decodes a Kyber768 secret key the lenient way (hex_decode_prefix: decoding stops at the
// first pair that is not hex) and expands it. Fails with `error_text` when the bytes are not a
// 2400-byte key that passes its hash check.
[[nodiscard]] Result<mlkem768::ExpandedSecretKey> expand_kyber_secret(std::string_view secret_hex,
                                                                      std::string_view error_text);

struct ScanHit {
  std::size_t entry = 0;   // index in the ledger list
  std::size_t output = 0;  // index in that entry's transaction outputs
  OwnedMatch match;
};

// Which outputs to try: called for every output of every readable transaction, on the calling
// thread, before any opening starts.
using ScanFilter = std::function<bool(const LedgerEntry& entry, std::size_t output_index)>;

// Opens every output that `want` selects with recognise_output() and returns the recognised
// ones in ledger order (entry, then output). `threads` = 0 uses every core. Never fails.
[[nodiscard]] std::vector<ScanHit> scan_owned(const std::vector<LedgerEntry>& entries,
                                              const mlkem768::ExpandedSecretKey& key,
                                              std::string_view own_public_hex, bool accept_zero,
                                              const ScanFilter& want, unsigned threads = 0);

// How many threads a scan uses when asked for 0 (tests and benchmarks may pin it).
[[nodiscard]] unsigned default_scan_threads();

}  // namespace vorl
