// Opening the VORL wallet for one command (balance, history): the key, the scanned ledger list,
// the height coinbase maturity is judged at, the ledger's spends of our coins and the spent file.
// The commands of one refresh share one reading of the list: a scan is kept for a short while
// and reused as long as the node's height has not moved.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "ledger/ledger_scan.h"
#include "ledger/spent_file.h"
#include "vault/wallet_keys.h"

namespace vorl::ledger {

struct OpenVorlWallet {
  // Every output of ours with the ledger's spends marked (mark_ledger_spends); shared with the
  // other commands of the refresh, never changed.
  std::shared_ptr<const ScannedLedger> ledger;
  std::uint64_t height = 0;  // height_for_maturity's
  SpentSet spent;            // the spent file as of this call
};

// How long a scan is reused by the next command of the same wallet, at the same node height:
// long enough for one refresh (balance, then history), short enough that a payment still
// waiting for its block shows at the next refresh.
inline constexpr std::chrono::seconds kSharedScanLifetime{15};

// The key from `kyber_secret_hex` (LedgerError::BadOwnKyberKey when unusable), then, when a scan of this
// node for these keys is younger than kSharedScanLifetime, the node's height
// (height_for_maturity): at the same height that scan is the answer, with no request for the
// list. Otherwise the list is read (fetch_scanned_ledger with the wallet folder's scan file,
// from the keys' start height),
// then the height is asked, and the result kept for the next command.
// Errors in this order, whichever request was made first: the list's (its error unchanged,
// LedgerError::UnreadableList when the body is not a JSON array, which each command words,
// LedgerError::EntryTooLarge), the height's exchange, LedgerError::BadOwnKyberKey.
[[nodiscard]] asio::awaitable<Result<OpenVorlWallet>> open_vorl_wallet(const vault::WalletKeys& keys);

// Forgets every kept scan: after the wallet itself changed the list (a transfer, a ticket, a
// claim or a refund the node took), the next command reads it again.
void forget_shared_scans();

namespace testing {
// Test seam: the lifetime of a kept scan (kSharedScanLifetime in the product).
void set_shared_scan_lifetime(std::chrono::milliseconds lifetime);
}  // namespace testing

}  // namespace vorl::ledger
