// The scan that opens outputs while the list is still being read: whatever the thread count, it
// must find exactly what reading the whole list and then opening each output finds, in order.
#include <gtest/gtest.h>

#include <tuple>

#include "ledger/ledger_scan.h"
#include "sealing.h"

namespace {

using namespace vorl;

struct Fixture {
  mlkem768::KeyPair ours = mlkem768::keygen();
  mlkem768::ExpandedSecretKey key =
      *mlkem768::ExpandedSecretKey::from_secret_key(std::span(ours.secret_key.data(), ours.secret_key.size()));
  std::string address = crypto::hex_encode(ours.public_key);
  std::string body;

  // Large enough (~1 MB) for every helper thread to start; ours, foreign and zero-amount sealed
  // outputs, rewards, entries that are not objects, and unreadable transactions holding
  // outputs of ours (which must never be reported).
  Fixture() {
    const auto theirs = mlkem768::keygen();
    Json list = Json::array();
    for (std::uint64_t i = 0; i < 400; ++i) {
      std::vector<ledger::TransactionOutput> outs;
      for (std::uint64_t k = 0; k <= i % 3; ++k) {
        const bool mine = (i + k) % 5 == 0;
        outs.push_back(test::sealed_output(mine ? ours.public_key : theirs.public_key,
                                           test::amount_plaintext(i % 50 == 0 ? 0 : 1000 + i)));
      }
      if (i % 7 == 0) outs.push_back(test::plain_output("COINBASE_" + address, std::to_string(i)));
      Json e = test::entry_json(i, static_cast<std::int64_t>(i), test::tx_of(outs));
      if (i % 11 == 0) e["transaction"]["fee"] = -1;
      list.push_back(e);
      if (i % 13 == 0) list.push_back("not an entry");
    }
    body = list.dump();
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// The elements of the list that hold a readable transaction.
std::vector<ledger::LedgerEntry> transaction_entries(std::string_view body) {
  std::vector<ledger::LedgerEntry> kept;
  auto all = ledger::parse_ledger(body, ledger::LedgerDetail::Outputs);
  for (auto& e : *all)
    if (e.transaction) kept.push_back(std::move(e));
  return kept;
}

// What the scan must find: the whole list read first, then every output opened in order. A hit
// is named by its transaction's position among those above.
std::vector<ledger::ScanHit> sequential_hits(const std::vector<ledger::LedgerEntry>& entries, const Fixture& f) {
  std::vector<ledger::ScanHit> hits;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const auto& tx = entries[e].transaction;
    for (std::size_t i = 0; i < tx->outputs.size(); ++i) {
      if (auto m = ledger::recognise_output(tx->outputs[i], f.key, f.address, true))
        hits.push_back(ledger::ScanHit{e, i, *m});
    }
  }
  return hits;
}

TEST(LedgerScan, SameHitsInLedgerOrderOnAnyThreadCount) {
  const Fixture& f = fixture();
  const auto entries = transaction_entries(f.body);
  const auto expected = sequential_hits(entries, f);
  ASSERT_GT(expected.size(), 150u);
  ASSERT_LT(entries.size(), ledger::parse_ledger(f.body, ledger::LedgerDetail::Outputs)->size());  // some are left out
  for (unsigned threads : {1u, 2u, 4u, 0u}) {
    const auto scanned = ledger::scan_ledger(f.body, f.key, f.address, threads);
    ASSERT_TRUE(scanned.has_value()) << threads;
    ASSERT_EQ(scanned->hits.size(), expected.size()) << threads;
    // The scan keeps the transactions holding a hit, each once, read in full as the list reads.
    std::size_t kept = 0;
    for (std::size_t j = 0; j < expected.size(); ++j) {
      const ledger::ScanHit &got = scanned->hits[j], &want = expected[j];
      const bool new_entry = j == 0 || want.entry != expected[j - 1].entry;
      if (new_entry) ++kept;
      ASSERT_EQ(got.entry, kept - 1) << "threads " << threads << ", hit " << j;
      ASSERT_EQ(std::tie(got.output, got.match.amount, got.match.kind),
                std::tie(want.output, want.match.amount, want.match.kind))
          << "threads " << threads << ", hit " << j;
      const ledger::LedgerEntry &got_entry = scanned->entries[got.entry], &want_entry = entries[want.entry];
      ASSERT_EQ(std::tie(got_entry.height, got_entry.timestamp, got_entry.transaction),
                std::tie(want_entry.height, want_entry.timestamp, want_entry.transaction))
          << "threads " << threads << ", hit " << j;
    }
    EXPECT_EQ(scanned->entries.size(), kept) << threads;
  }
}

TEST(LedgerScan, BrokenListFailsWithoutWaitingForItsWorkers) {
  const Fixture& f = fixture();
  const std::string broken[] = {
      f.body.substr(0, f.body.size() - 1),  // unterminated: found at the very end
      f.body.substr(0, f.body.size() / 2) + "}",  // broken midway, helpers busy
      "{" + f.body.substr(1),  // not an array
      f.body + " x",  // trailing text
  };
  for (const auto& body : broken) {
    for (unsigned threads : {1u, 4u}) EXPECT_FALSE(ledger::scan_ledger(body, f.key, f.address, threads).has_value());
  }
  const auto empty = ledger::scan_ledger(" [ ] ", f.key, f.address, 4);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->entries.empty() && empty->hits.empty());
}

}  // namespace
