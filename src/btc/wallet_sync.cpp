/*
 * Builds a SyncedWallet by keeping a few requests in flight and letting each answer decide what to
 * ask next. synchronise() sends the tip request, then alternates between fill(), which tops up the
 * requests, and http.next(), whose tag is looked up in `outstanding` to learn what the answer was
 * for. An address answer can widen its chain's gap window or queue a follow-up page. A failed
 * request, a malformed answer or a passed bound returns an error instead of a partial wallet.
 */
#include "btc/wallet_sync.h"
#include "btc/btc_error.h"

#include <deque>
#include <set>
#include <variant>

namespace vorl::btc {
namespace {

constexpr std::size_t kInFlight = 4;

// What an outstanding request was for.
struct TipJob {};
struct ScanJob {
  std::size_t address;  // index into SyncedWallet::addresses
};
struct PageJob {
  std::size_t address;
};
using Job = std::variant<TipJob, ScanJob, PageJob>;

struct ChainScan {
  std::uint32_t next = 0;      // next index to request
  std::int64_t last_used = -1; // highest index seen with history
};

}  // namespace

Result<SyncedWallet> synchronise(const Keychains& keys, EsploraClient& client, std::uint32_t stop_gap,
                                 const SyncBounds& bounds) {
  SyncedWallet w;
  std::array<ChainScan, 2> chains{};
  std::deque<std::pair<std::size_t, crypto::Hash256>> pages;  // address, last confirmed txid seen
  std::map<std::size_t, Job> outstanding;             // by request tag
  // Runs parallel to w.addresses, so both must grow together in fill(). It is kept per address
  // because one transaction may touch several of them and must count as new for each.
  std::vector<std::set<crypto::Hash256>> history;             // per address: txids already listed for it
  net::HttpClient& http = client.http();
  const std::size_t started_before = http.requests_started();
  std::size_t pages_asked = 0;
  // Why the scan must stop now, if it must.
  auto stop_reason = [&]() -> std::optional<BtcError> {
    if (bounds.cancelled && bounds.cancelled()) return BtcError::SyncCancelled;
    if (bounds.deadline && std::chrono::steady_clock::now() >= *bounds.deadline) return BtcError::SyncTooLong;
    return std::nullopt;
  };

  auto issuable = [&](int c) {
    // The window reaches stop_gap indexes past the last used one. With a gap of 20 and no history
    // (last_used -1), indexes 0 to 19 may be asked; once index 5 proves used, the window extends
    // to 25. The sum is signed so that -1 works.
    return static_cast<std::int64_t>(chains[c].next) < chains[c].last_used + 1 + static_cast<std::int64_t>(stop_gap);
  };
  auto fill = [&]() -> Status {
    while (outstanding.size() < kInFlight) {
      if (const auto why = stop_reason()) return fail(*why);
      if (!pages.empty()) {
        if (++pages_asked > bounds.max_pages) return fail(BtcError::SyncTooLarge);
        auto [a, last] = pages.front();
        pages.pop_front();
        outstanding.emplace(http.submit(client.address_txs_after(w.addresses[a].address, last)), PageJob{a});
        continue;
      }
      int c = issuable(0) ? 0 : issuable(1) ? 1 : -1;
      if (c < 0) break;
      if (chains[c].next >= bounds.max_addresses_per_chain) return fail(BtcError::SyncTooLarge);
      auto addr = keys.address(static_cast<Chain>(c), chains[c].next++);
      if (!addr) return fail(std::move(addr.error()));
      // Grows in step with chains[c].next, so that used[c][addr.index] exists by the time the
      // answer arrives.
      w.used[c].push_back(false);
      w.addresses.push_back(std::move(*addr));
      history.emplace_back();
      const std::size_t a = w.addresses.size() - 1;
      outstanding.emplace(http.submit(client.address_txs(w.addresses[a].address)), ScanJob{a});
    }
    return {};
  };

  // The tip takes one of the four slots, so the first fill() sends at most three address requests.
  outstanding.emplace(http.submit(client.tip_height()), TipJob{});
  if (auto s = fill(); !s) return fail(std::move(s.error()));
  while (!outstanding.empty()) {
    auto done = http.next();
    if (!done) break;
    auto it = outstanding.find(done->first);
    if (it == outstanding.end()) continue;
    const Job job = it->second;
    outstanding.erase(it);
    if (!done->second) return fail(std::move(done->second.error()));
    if (const auto why = stop_reason()) return fail(*why);
    const net::HttpResponse& response = *done->second;

    if (std::holds_alternative<TipJob>(job)) {
      auto tip = parse_tip_height(response);
      if (!tip) return fail(std::move(tip.error()));
      w.tip_height = *tip;
    } else {
      const std::size_t a =
          std::holds_alternative<ScanJob>(job) ? std::get<ScanJob>(job).address : std::get<PageJob>(job).address;
      auto list = parse_tx_list(response);
      if (!list) return fail(std::move(list.error()));
      // Only confirmed transactions new to this address count towards a full page, so a server
      // that repeats a page cannot keep the scan going for ever.
      std::size_t confirmed = 0;
      const crypto::Hash256* last_confirmed = nullptr;
      for (auto& tx : *list) {
        const bool fresh = history[a].insert(tx.txid).second;
        // The first copy of a transaction is kept when another address lists it again. The txid
        // goes into history before this line because tx may be moved from here.
        auto pos = w.txs.try_emplace(tx.txid, std::move(tx)).first;
        if (pos->second.confirmed && fresh) {
          ++confirmed;
          last_confirmed = &pos->first;
        }
      }
      if (w.txs.size() > bounds.max_transactions) return fail(BtcError::SyncTooLarge);
      const WalletAddress& addr = w.addresses[a];
      const int c = static_cast<int>(addr.chain);
      if (!list->empty()) {
        w.used[c][addr.index] = true;
        // Answers can arrive out of order, so a lower index must not pull last_used back.
        chains[c].last_used = std::max<std::int64_t>(chains[c].last_used, addr.index);
      }
      // A full page of confirmed transactions may have a next one.
      if (confirmed >= kEsploraChainPage && last_confirmed != nullptr) pages.emplace_back(a, *last_confirmed);
    }
    // Must run before the loop tests `outstanding` again: this answer may have been the last one
    // in flight and yet have opened more work.
    if (auto s = fill(); !s) return fail(std::move(s.error()));
  }
  w.requests = http.requests_started() - started_before;
  return w;
}

}  // namespace vorl::btc
