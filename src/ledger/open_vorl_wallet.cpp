#include "ledger/open_vorl_wallet.h"

#include <atomic>
#include <initializer_list>

#include "base/config.h"
#include "base/mutex.h"
#include "crypto/blake3.h"
#include "ledger/balance.h"
#include "ledger/network_queries.h"

namespace vorl::ledger {
namespace {

using Clock = std::chrono::steady_clock;

// Which wallet at which node a scan belongs to: a digest, so that no copy of the secret keys is
// kept with it.
using ScanOwner = std::array<std::uint8_t, 32>;

ScanOwner digest_of(std::initializer_list<std::string_view> parts) {
  crypto::Blake3Hasher h;
  for (const std::string_view part : parts) {
    const std::uint64_t size = part.size();
    h.update(std::span(reinterpret_cast<const std::uint8_t*>(&size), sizeof size));
    h.update(part);
  }
  ScanOwner out{};
  h.finalize(out);
  return out;
}

// A scan is looked for by what the reader holds: the address alone (its contracts are anyone's
// to read), the address and the Kyber key (what the scan opened), or both keys (the ledger's
// spends of our coins marked with the Dilithium one).
struct ScanOwners {
  ScanOwner address{};
  ScanOwner reader{};
  ScanOwner owner{};
};

ScanOwners scan_owners(std::string_view node, std::string_view address, std::string_view kyber_secret_hex,
                       std::string_view dilithium_secret_hex) {
  return {digest_of({node, address}), digest_of({node, address, kyber_secret_hex}),
          digest_of({node, address, kyber_secret_hex, dilithium_secret_hex})};
}

struct KeptScan {
  ScanOwners owners;
  bool marked = false;  // the ledger's spends marked for owners.owner (open_vorl_wallet's)
  std::uint64_t height = 0;
  Clock::time_point taken;
  std::shared_ptr<const ScannedLedger> ledger;
};

// Which of a kept scan's owners a reader must match.
enum class Match { Address, Reader };

Mutex& kept_mutex() {
  static auto* m = new Mutex();
  return *m;
}
// One wallet is open at a time: one scan is kept.
std::optional<KeptScan>& kept() VORL_REQUIRES(kept_mutex()) {
  static auto* k = new std::optional<KeptScan>();
  return *k;
}
std::atomic<std::chrono::milliseconds::rep> lifetime_ms{
    std::chrono::duration_cast<std::chrono::milliseconds>(kSharedScanLifetime).count()};

bool fresh(const KeptScan& k, const ScanOwners& owners, Match match) {
  const bool same = match == Match::Address ? k.owners.address == owners.address : k.owners.reader == owners.reader;
  return same && Clock::now() - k.taken < std::chrono::milliseconds(lifetime_ms.load());
}

bool have_fresh_scan(const ScanOwners& owners, Match match) {
  MutexLock l(kept_mutex());
  return kept() && fresh(*kept(), owners, match);
}

std::optional<KeptScan> fresh_scan_at(const ScanOwners& owners, Match match, std::uint64_t height) {
  MutexLock l(kept_mutex());
  if (!kept() || !fresh(*kept(), owners, match) || kept()->height != height) return std::nullopt;
  return *kept();
}

void keep_scan(const ScanOwners& owners, bool marked, std::uint64_t height,
               std::shared_ptr<const ScannedLedger> ledger) {
  MutexLock l(kept_mutex());
  kept() = KeptScan{owners, marked, height, Clock::now(), std::move(ledger)};
}

asio::awaitable<Result<OpenVorlWallet>> open_wallet(std::string_view address, std::string_view kyber_secret_hex,
                                                    std::string_view dilithium_secret_hex, std::uint64_t start_height) {
  // The key is expanded first so that the outputs are opened while the list is read; its
  // failure is still reported after the list's and the height's.
  const auto key = expand_kyber_secret(kyber_secret_hex);
  const std::string node = config::node_host();
  const ScanOwners owners = scan_owners(node, address, kyber_secret_hex, dilithium_secret_hex);
  if (key && have_fresh_scan(owners, Match::Reader)) {
    // The height alone tells whether the kept scan still stands; a failed exchange here is
    // reported in its usual place, after the list's.
    const auto height = co_await height_for_maturity();
    if (height) {
      if (auto k = fresh_scan_at(owners, Match::Reader, *height)) {
        if (k->marked && k->owners.owner == owners.owner)
          co_return OpenVorlWallet{std::move(k->ledger), *height, load_spent_set()};
        // Kept by a swap reader, whose key opened the same outputs: only the spends are to mark.
        ScannedLedger copy = *k->ledger;
        mark_ledger_spends(copy, dilithium_secret_hex);
        auto shared = std::make_shared<const ScannedLedger>(std::move(copy));
        keep_scan(owners, true, *height, shared);
        co_return OpenVorlWallet{std::move(shared), *height, load_spent_set()};
      }
    }
  }
  auto ledger = co_await fetch_scanned_ledger(key ? &*key : nullptr, address, kyber_secret_hex, start_height);
  if (!ledger) co_return fail(std::move(ledger.error()));
  const auto height = co_await height_for_maturity();
  if (!height) co_return fail(height.error());
  if (!key) co_return fail(key.error());
  mark_ledger_spends(*ledger, dilithium_secret_hex);
  auto shared = std::make_shared<const ScannedLedger>(std::move(*ledger));
  keep_scan(owners, true, *height, shared);
  co_return OpenVorlWallet{std::move(shared), *height, load_spent_set()};
}

}  // namespace

void forget_shared_scans() {
  MutexLock l(kept_mutex());
  kept().reset();
}

namespace testing {
void set_shared_scan_lifetime(std::chrono::milliseconds lifetime) { lifetime_ms.store(lifetime.count()); }
}  // namespace testing

asio::awaitable<Result<OpenVorlWallet>> open_vorl_wallet(const vault::WalletKeys& keys, LedgerError unreadable_as) {
  auto wallet =
      co_await open_wallet(keys.vorl_address, keys.kyber_secret_hex, keys.dilithium_secret_hex, keys.start_height);
  if (!wallet) co_return fail(shown_as(std::move(wallet.error()), LedgerError::UnreadableList, unreadable_as));
  co_return wallet;
}

asio::awaitable<Result<OpenVorlWallet>> open_vorl_wallet(std::string_view own_public_hex,
                                                         std::string_view kyber_secret_hex,
                                                         std::string_view dilithium_secret_hex) {
  co_return co_await open_wallet(own_public_hex, kyber_secret_hex, dilithium_secret_hex, 0);
}

asio::awaitable<Result<OpenContracts>> open_vorl_contracts(std::string_view own_public_hex,
                                                           std::string_view kyber_secret_hex) {
  std::optional<mlkem768::ExpandedSecretKey> key;
  if (!kyber_secret_hex.empty()) {
    if (auto expanded = expand_kyber_secret(kyber_secret_hex)) key = std::move(*expanded);
  }
  const std::string node = config::node_host();
  const ScanOwners owners = scan_owners(node, own_public_hex, kyber_secret_hex, {});
  const Match match = key ? Match::Reader : Match::Address;
  if (have_fresh_scan(owners, match)) {
    // A height that does not answer is asked again by the caller, after the list.
    const auto height = co_await get_current_block_height();
    if (height) {
      if (auto k = fresh_scan_at(owners, match, *height)) co_return OpenContracts{std::move(k->ledger), *height};
    }
  }
  auto ledger = co_await fetch_scanned_ledger(key ? &*key : nullptr, own_public_hex, key ? kyber_secret_hex : "");
  if (!ledger) co_return fail(std::move(ledger.error()));
  auto shared = std::make_shared<const ScannedLedger>(std::move(*ledger));
  if (key) {
    // Kept for the next swap reader (the balance, which needs the spends marked, reads again).
    const auto height = co_await get_current_block_height();
    if (height) {
      keep_scan(owners, false, *height, shared);
      co_return OpenContracts{std::move(shared), *height};
    }
  }
  co_return OpenContracts{std::move(shared), std::nullopt};
}

}  // namespace vorl::ledger
