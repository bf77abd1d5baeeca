#include "ledger/open_vorl_wallet.h"

#include <atomic>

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

ScanOwner scan_owner(const std::string& node, const vault::WalletKeys& keys) {
  crypto::Blake3Hasher h;
  for (const std::string* part : {&node, &keys.vorl_address, &keys.kyber_secret_hex, &keys.dilithium_secret_hex}) {
    const std::uint64_t size = part->size();
    h.update(std::span(reinterpret_cast<const std::uint8_t*>(&size), sizeof size));
    h.update(*part);
  }
  ScanOwner out{};
  h.finalize(out);
  return out;
}

struct KeptScan {
  ScanOwner owner{};
  std::uint64_t height = 0;
  Clock::time_point taken;
  std::shared_ptr<const ScannedLedger> ledger;
};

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

bool fresh(const KeptScan& k, const ScanOwner& owner) {
  return k.owner == owner && Clock::now() - k.taken < std::chrono::milliseconds(lifetime_ms.load());
}

bool have_fresh_scan(const ScanOwner& owner) {
  MutexLock l(kept_mutex());
  return kept() && fresh(*kept(), owner);
}

std::shared_ptr<const ScannedLedger> fresh_scan_at(const ScanOwner& owner, std::uint64_t height) {
  MutexLock l(kept_mutex());
  if (!kept() || !fresh(*kept(), owner) || kept()->height != height) return nullptr;
  return kept()->ledger;
}

void keep_scan(const ScanOwner& owner, std::uint64_t height, std::shared_ptr<const ScannedLedger> ledger) {
  MutexLock l(kept_mutex());
  kept() = KeptScan{owner, height, Clock::now(), std::move(ledger)};
}

}  // namespace

void forget_shared_scans() {
  MutexLock l(kept_mutex());
  kept().reset();
}

namespace testing {
void set_shared_scan_lifetime(std::chrono::milliseconds lifetime) { lifetime_ms.store(lifetime.count()); }
}  // namespace testing

asio::awaitable<Result<OpenVorlWallet>> open_vorl_wallet(const vault::WalletKeys& keys) {
  // The key is expanded first so that the outputs are opened while the list is read; its
  // failure is still reported after the list's and the height's.
  const auto key = expand_kyber_secret(keys.kyber_secret_hex);
  const std::string node = config::node_host();
  const ScanOwner owner = scan_owner(node, keys);
  if (key && have_fresh_scan(owner)) {
    // The height alone tells whether the kept scan still stands; a failed exchange here is
    // reported in its usual place, after the list's.
    const auto height = co_await height_for_maturity();
    if (height) {
      if (auto ledger = fresh_scan_at(owner, *height))
        co_return OpenVorlWallet{std::move(ledger), *height, load_spent_set()};
    }
  }
  auto ledger =
      co_await fetch_scanned_ledger(key ? &*key : nullptr, keys.vorl_address, keys.kyber_secret_hex, keys.start_height);
  if (!ledger) co_return fail(std::move(ledger.error()));
  const auto height = co_await height_for_maturity();
  if (!height) co_return fail(height.error());
  if (!key) co_return fail(key.error());
  mark_ledger_spends(*ledger, keys.dilithium_secret_hex);
  auto shared = std::make_shared<const ScannedLedger>(std::move(*ledger));
  keep_scan(owner, *height, shared);
  co_return OpenVorlWallet{std::move(shared), *height, load_spent_set()};
}

}  // namespace vorl::ledger
