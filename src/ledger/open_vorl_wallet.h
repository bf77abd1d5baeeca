// Opening the VORL wallet for one command (balance, history, a transfer, a ticket): the key, the scanned ledger list,
// the height coinbase maturity is judged at, the ledger's spends of our coins and the spent file.
// The commands of one refresh share one reading of the list: a scan is kept for a short while
// and reused as long as the node's height has not moved; the swap readers find the list's
// contract elements in it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "ledger/ledger_error.h"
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
// node for this address and Kyber key is younger than kSharedScanLifetime, the node's height
// (height_for_maturity): at the same height that scan is the answer, with no request for the
// list (a copy of it with the ledger's spends marked for this Dilithium key, when it was kept
// without them or for another). Otherwise the list is read (fetch_scanned_ledger with the wallet folder's scan file,
// from the keys' start height),
// then the height is asked, and the result kept for the next command.
// Errors in this order, whichever request was made first: the list's (its error unchanged,
// `unreadable_as` when the body is not a JSON array: the command's own words for it,
// LedgerError::EntryTooLarge), the height's exchange, LedgerError::BadOwnKyberKey.
[[nodiscard]] asio::awaitable<Result<OpenVorlWallet>> open_vorl_wallet(const vault::WalletKeys& keys,
                                                                       LedgerError unreadable_as);

// The same for the spending commands, which are given the keys one by one and no start height:
// `own_public_hex` stands for the record's address, and the scan starts where the scan file
// already stands (or at 0 without one). A scan it makes is kept for the next command as
// open_vorl_wallet's is.
[[nodiscard]] asio::awaitable<Result<OpenVorlWallet>> open_vorl_wallet(std::string_view own_public_hex,
                                                                       std::string_view kyber_secret_hex,
                                                                       std::string_view dilithium_secret_hex);

// What the swap readers read of the list: its contract elements (ScannedLedger::contracts).
struct OpenContracts {
  std::shared_ptr<const ScannedLedger> ledger;  // only `contracts` is for them; never changed
  // The node's height (get_current_block_height) when it was asked here (before the list, to
  // tell whether a kept scan still stands, or after it, to keep the scan) and answered; otherwise
  // nothing, and the caller asks it.
  std::optional<std::uint64_t> height;
};

// The list's contract elements, read as the refresh's other commands read it: a scan kept for
// this node and `own_public_hex` (and this Kyber key, when one is given), younger than
// kSharedScanLifetime and at the node's height, is the answer with no request for the list.
// Otherwise, with a `kyber_secret_hex` that expands, the list is read through the wallet
// folder's scan file as fetch_scanned_ledger reads it (from where the file stands, or from 0)
// and the scan kept for the next swap reader; without one (or when it does not expand) the whole
// list is read, keeping nothing. The contracts are those a full reading from the same start
// would find. Fails with the list's error unchanged (LedgerError::UnreadableList,
// LedgerError::EntryTooLarge, the exchange's); a key that does not expand is not an error here.
[[nodiscard]] asio::awaitable<Result<OpenContracts>> open_vorl_contracts(std::string_view own_public_hex,
                                                                         std::string_view kyber_secret_hex);

// Forgets every kept scan: after the wallet itself changed the list (a transfer, a ticket, a
// claim or a refund the node took), the next command reads it again.
void forget_shared_scans();

namespace testing {
// Test seam: the lifetime of a kept scan (kSharedScanLifetime in the product).
void set_shared_scan_lifetime(std::chrono::milliseconds lifetime);
}  // namespace testing

}  // namespace vorl::ledger
