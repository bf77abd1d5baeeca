// A scan that goes on from an earlier one answers exactly as a scan of the whole list, or
// refuses to go on and the list is read again.
#include <gtest/gtest.h>

#include <random>

#include "ledger/key_images.h"
#include "ledger/ledger_scan.h"
#include "ledger/scan_file.h"
#include "sealing.h"

namespace {

using namespace vorl;

// Which hits the ledger's own inputs spend (the ticket form needs no Dilithium key).
std::vector<bool> spent_on_ledger(ledger::ScannedLedger ledger) {
  mark_ledger_spends(ledger, "");
  std::vector<bool> out;
  for (const ledger::ScanHit& h : ledger.hits) out.push_back(h.spent_on_ledger);
  return out;
}

void expect_same(const ledger::ScannedLedger& a, const ledger::ScannedLedger& b) {
  ASSERT_EQ(a.entries.size(), b.entries.size());
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    EXPECT_EQ(a.entries[i].height, b.entries[i].height);
    EXPECT_EQ(a.entries[i].timestamp, b.entries[i].timestamp);
    EXPECT_EQ(a.entries[i].transaction, b.entries[i].transaction);
  }
  ASSERT_EQ(a.hits.size(), b.hits.size());
  for (std::size_t i = 0; i < a.hits.size(); ++i) {
    EXPECT_EQ(a.hits[i].entry, b.hits[i].entry);
    EXPECT_EQ(a.hits[i].output, b.hits[i].output);
    EXPECT_EQ(a.hits[i].match.amount, b.hits[i].match.amount);
    EXPECT_EQ(a.hits[i].match.kind, b.hits[i].match.kind);
  }
  EXPECT_EQ(a.key_image_digests, b.key_image_digests);
  ASSERT_EQ(a.htlc_inputs.size(), b.htlc_inputs.size());
  for (std::size_t i = 0; i < a.htlc_inputs.size(); ++i) {
    EXPECT_EQ(a.htlc_inputs[i].claim, b.htlc_inputs[i].claim);
    EXPECT_EQ(a.htlc_inputs[i].middle, b.htlc_inputs[i].middle);
    EXPECT_EQ(a.htlc_inputs[i].key_image, b.htlc_inputs[i].key_image);
  }
  EXPECT_EQ(spent_on_ledger(a), spent_on_ledger(b));
  // What the swap readers read instead of the list.
  ASSERT_EQ(a.contracts.size(), b.contracts.size());
  for (std::size_t i = 0; i < a.contracts.size(); ++i) {
    EXPECT_EQ(a.contracts[i].height, b.contracts[i].height);
    EXPECT_EQ(a.contracts[i].timestamp, b.contracts[i].timestamp);
    EXPECT_EQ(a.contracts[i].transaction, b.contracts[i].transaction);
  }
}

// The contract elements of a whole list as a reader of every element in full finds them, less
// what the swap readers never read.
std::vector<ledger::LedgerEntry> contracts_of(const std::string& body) {
  std::vector<ledger::LedgerEntry> out;
  auto all = ledger::parse_ledger(body, ledger::LedgerDetail::Full);
  EXPECT_TRUE(all.has_value());
  if (!all) return out;
  for (ledger::LedgerEntry& e : *all) {
    if (!e.transaction || !ledger::is_contract_type(e.transaction->tx_type)) continue;
    for (ledger::TransactionInput& in : e.transaction->inputs) {
      in.pq_ring_inputs.clear();
      in.pq_ring_signature.c0.clear();
      in.pq_ring_signature.z_responses.clear();
      in.pq_ring_signature.p_keys.clear();
    }
    e.transaction->dilithium_signature.clear();
    out.push_back(std::move(e));
  }
  return out;
}

struct Streamed {
  std::optional<ledger::ScannedLedger> ledger;
  std::optional<ledger::ScanResume> resume;
  bool mismatch = false;
};

Streamed stream(const std::string& body, const mlkem768::ExpandedSecretKey& key, const std::string& address,
                ledger::ScanResume* resume, std::mt19937& rng) {
  ledger::LedgerStreamScan scan(key, address, 1 + rng() % 2, resume);
  std::size_t at = 0;
  while (at < body.size()) {
    const std::size_t n = std::min<std::size_t>(1 + rng() % 4000, body.size() - at);
    if (!scan.feed(std::string_view(body).substr(at, n))) break;
    at += n;
  }
  Streamed s;
  s.ledger = scan.finish();
  s.resume = scan.take_resume();
  if (s.resume) s.resume->ledger = *s.ledger;
  s.mismatch = scan.resume_mismatch();
  return s;
}

class ScanResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto kp = mlkem768::keygen();
    key_.emplace(*mlkem768::ExpandedSecretKey::from_secret_key(std::span(kp.secret_key.data(), kp.secret_key.size())));
    address_ = crypto::hex_encode(kp.public_key);
    public_key_ = kp.public_key;
    secret_key_.assign(kp.secret_key.begin(), kp.secret_key.end());
    other_ = mlkem768::keygen().public_key;
    copied_ = test::sealed_output(public_key_, test::amount_plaintext(77));
  }

  // One element of block `height`: coins of ours and of others, a coin republished, spends and
  // HTLC claims, elements without a readable transaction.
  Json element(std::uint64_t height, std::mt19937& rng) {
    std::vector<ledger::TransactionOutput> outs;
    const int k = static_cast<int>(rng() % 4);
    for (int j = 0; j < k; ++j) {
      const int kind = static_cast<int>(rng() % 6);
      if (kind == 0) outs.push_back(test::sealed_output(public_key_, test::amount_plaintext(1000 + rng() % 50)));
      else if (kind == 1) outs.push_back(copied_);
      else if (kind == 2) outs.push_back(test::plain_output("COINBASE_" + address_, "5"));
      else outs.push_back(test::sealed_output(other_, test::amount_plaintext(9)));
    }
    // Swap contracts too: locks of a few hashes, their claims and refunds.
    ledger::TransactionType type = ledger::tx_type::Standard{};
    switch (rng() % 10) {
      case 0: type = ledger::tx_type::HTLCClaim{"s" + std::to_string(rng() % 9)}; break;
      case 1: type = ledger::tx_type::HTLCLock{"h" + std::to_string(rng() % 3), rng() % 200}; break;
      case 2: type = ledger::tx_type::HTLCRefund{"h" + std::to_string(rng() % 3)}; break;
      default: break;
    }
    if (std::holds_alternative<ledger::tx_type::HTLCLock>(type) && outs.empty())
      outs.push_back(test::sealed_output(other_, test::amount_plaintext(9)));
    ledger::Transaction tx = test::tx_of(outs, type);
    if (rng() % 3 == 0) {
      ledger::TransactionInput in;
      in.pq_ring_inputs = {"00"};
      in.pq_ring_signature.c0 = "c0";
      in.pq_ring_signature.z_responses = {{1, 2}};
      in.source_height = rng() % 50;
      // Sometimes the key image by which our republished coin is spent as a ticket: anywhere in
      // the list, before the coin as well as after it.
      in.pq_ring_signature.key_image =
          rng() % 4 == 0 ? ledger::ticket_key_image(copied_.kyber_capsule) : "ki" + std::to_string(rng() % 1000);
      in.commitment.t_vector = {static_cast<std::uint32_t>(rng() % 4)};
      tx.inputs.push_back(in);
    }
    Json e = test::entry_json(height, static_cast<std::int64_t>(height) * 60, tx);
    if (rng() % 12 == 0) e["transaction"]["fee"] = "x";
    return e;
  }

  // Blocks [from, to], each of 0 to 3 elements.
  std::vector<Json> blocks(std::uint64_t from, std::uint64_t to, std::mt19937& rng) {
    std::vector<Json> out;
    for (std::uint64_t h = from; h <= to; ++h)
      for (int n = static_cast<int>(rng() % 4); n > 0; --n) out.push_back(element(h, rng));
    return out;
  }

  static std::string text(const std::vector<Json>& elements, std::uint64_t from_height = 0) {
    Json list = Json::array();
    for (const Json& e : elements)
      if (e["height"].get<std::uint64_t>() >= from_height) list.push_back(e);
    return list.dump();
  }

  std::optional<mlkem768::ExpandedSecretKey> key_;
  std::string address_;
  // Where a scan stopped, as the wallet keeps it between refreshes: through its sealed file.
  ledger::ScanResume through_file(const ledger::ScanResume& r) const {
    const auto file = ledger::seal_scan_file(r, "node", address_, secret_key_);
    auto opened = ledger::open_scan_file(file, "node", address_, secret_key_);
    EXPECT_TRUE(opened.has_value());
    return opened ? std::move(*opened) : r;
  }

  std::vector<std::uint8_t> public_key_, other_, secret_key_;
  ledger::TransactionOutput copied_;
};

// Random chains cut at a random height, the last blocks sometimes replaced, then grown: the scan
// going on from the cut (fed the whole list, or only what the node gives from the window on)
// either answers as the whole scan, or says the list changed, and then only when it did. (A
// change below the compared blocks is found by the older runs compared in turn: scan_file_test.)
TEST_F(ScanResumeTest, GoingOnFromACutAnswersAsTheWholeScan) {
  std::mt19937 rng(11);
  int resumed = 0, refused = 0;
  std::size_t contracts = 0;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    const std::uint64_t cut = rng() % 8;
    std::vector<Json> before = blocks(0, cut, rng);
    auto first = stream(text(before), *key_, address_, nullptr, rng);
    ASSERT_TRUE(first.ledger.has_value());
    if (!first.resume) {
      EXPECT_TRUE(before.empty());
      continue;
    }
    first.resume = through_file(*first.resume);
    // The chain now: the same, or some of its last blocks replaced, then grown by 0 to 3 blocks.
    std::vector<Json> now = before;
    bool changed = false;
    if (rng() % 3 == 0) {
      const std::uint64_t replaced = 1 + rng() % ledger::kResumeWindowBlocks;
      const std::uint64_t from = cut + 1 >= replaced ? cut + 1 - replaced : 0;
      std::erase_if(now, [&](const Json& e) { return e["height"].get<std::uint64_t>() >= from; });
      for (Json& e : blocks(from, cut, rng)) now.push_back(std::move(e));
      // Blocks above the last element read are new to the scan, whatever they held before.
      std::vector<Json> read_again;
      for (const Json& e : now)
        if (e["height"].get<std::uint64_t>() <= first.resume->last_height) read_again.push_back(e);
      changed = text(read_again) != text(before);
    }
    for (Json& e : blocks(cut + 1, cut + rng() % 4, rng)) now.push_back(std::move(e));
    const std::string whole_text = text(now);
    const auto whole = stream(whole_text, *key_, address_, nullptr, rng);
    ASSERT_TRUE(whole.ledger.has_value());
    {
      ledger::ScannedLedger full;
      full.contracts = contracts_of(whole_text);
      contracts += full.contracts.size();
      ledger::ScannedLedger scanned;
      scanned.contracts = whole.ledger->contracts;
      expect_same(scanned, full);
    }
    const bool from_window = rng() % 2;
    auto going_on =
        stream(from_window ? text(now, first.resume->window_from) : whole_text, *key_, address_, &*first.resume, rng);
    if (going_on.ledger) {
      ++resumed;
      EXPECT_FALSE(changed);
      expect_same(*going_on.ledger, *whole.ledger);
      ASSERT_TRUE(going_on.resume.has_value());
      // And once more from there (through the file): the chain unchanged.
      going_on.resume = through_file(*going_on.resume);
      const auto again = stream(text(now, going_on.resume->window_from), *key_, address_, &*going_on.resume, rng);
      ASSERT_TRUE(again.ledger.has_value());
      expect_same(*again.ledger, *whole.ledger);
    } else {
      ++refused;
      EXPECT_TRUE(going_on.mismatch);
      EXPECT_TRUE(changed);
    }
  }
  EXPECT_GT(resumed, 40);
  EXPECT_GT(refused, 5);
  EXPECT_GT(contracts, 200u);
}

}  // namespace
