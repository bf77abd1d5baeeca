// The ledger scan fed piece by piece finds exactly what the scan of the whole list finds.
#include <gtest/gtest.h>

#include <random>

#include "base/unicode_space.h"
#include "ledger/ledger_scan.h"
#include "sealing.h"

namespace {

using namespace vorl;

// Two failed scans count as agreement, and then there is nothing further to compare. The ASSERT
// checks on sizes leave this helper early, which keeps the loops below them from indexing past the
// shorter list.
void expect_same(const std::optional<ledger::ScannedLedger>& a, const std::optional<ledger::ScannedLedger>& b) {
  ASSERT_EQ(a.has_value(), b.has_value());
  if (!a) return;
  ASSERT_EQ(a->entries.size(), b->entries.size());
  for (std::size_t i = 0; i < a->entries.size(); ++i) {
    EXPECT_EQ(a->entries[i].height, b->entries[i].height);
    EXPECT_EQ(a->entries[i].timestamp, b->entries[i].timestamp);
    EXPECT_EQ(a->entries[i].transaction, b->entries[i].transaction);
  }
  ASSERT_EQ(a->hits.size(), b->hits.size());
  for (std::size_t i = 0; i < a->hits.size(); ++i) {
    EXPECT_EQ(a->hits[i].entry, b->hits[i].entry);
    EXPECT_EQ(a->hits[i].output, b->hits[i].output);
    EXPECT_EQ(a->hits[i].match.amount, b->hits[i].match.amount);
  }
  EXPECT_EQ(a->key_image_digests, b->key_image_digests);
  EXPECT_EQ(a->htlc_inputs.size(), b->htlc_inputs.size());
}

// Cuts the body into random pieces of 1 to 3000 bytes and feeds them in order. The generator is
// taken by reference, so each call goes on from where the last one stopped and cuts elsewhere.
std::optional<ledger::ScannedLedger> streamed(std::string_view body, const mlkem768::ExpandedSecretKey& key,
                                              const std::string& address, std::mt19937& rng, unsigned threads) {
  ledger::LedgerStreamScan scan(key, address, threads);
  std::size_t at = 0;
  while (at < body.size()) {
    std::size_t n = std::uniform_int_distribution<std::size_t>(1, 3000)(rng);
    n = std::min(n, body.size() - at);
    // Whole UTF-8 characters, as the exchange hands them over.
    while (at + n < body.size() && (static_cast<unsigned char>(body[at + n]) & 0xC0) == 0x80) ++n;
    // A refused piece ends the feeding, but finish is still called: its empty result is what gets
    // compared with the whole scan's failure.
    if (!scan.feed(body.substr(at, n))) break;
    at += n;
  }
  return scan.finish();
}

class LedgerStream : public ::testing::Test {
 protected:
  // The expanded key has to be built from a generated pair, so it sits in an optional that is
  // filled here before each test. Outputs sealed to public_key_ are ours; those sealed to other_
  // must not be found.
  void SetUp() override {
    const auto kp = mlkem768::keygen();
    key_.emplace(*mlkem768::ExpandedSecretKey::from_secret_key(std::span(kp.secret_key.data(), kp.secret_key.size())));
    address_ = crypto::hex_encode(kp.public_key);
    public_key_ = kp.public_key;
    other_ = mlkem768::keygen().public_key;
  }

  // Builds a well-formed list of 0 to 30 elements, mixing our coins, copies, rewards and foreign
  // outputs with elements that hold no readable transaction. The whole scan must accept the
  // result, whatever was drawn.
  std::string list(std::mt19937& rng) {
    Json list = Json::array();
    const int n = std::uniform_int_distribution<int>(0, 30)(rng);
    // Sealed once and pushed repeatedly, so the same bytes can turn up twice in one transaction or
    // in several. Both scans must settle on the same occurrence as the coin.
    ledger::TransactionOutput copied = test::sealed_output(public_key_, test::amount_plaintext(77));
    for (int i = 0; i < n; ++i) {
      std::vector<ledger::TransactionOutput> outs;
      const int k = std::uniform_int_distribution<int>(0, 3)(rng);
      for (int j = 0; j < k; ++j) {
        const int kind = std::uniform_int_distribution<int>(0, 4)(rng);
        if (kind == 0) outs.push_back(test::sealed_output(public_key_, test::amount_plaintext(1000 + i)));
        else if (kind == 1) outs.push_back(copied);
        else if (kind == 2) outs.push_back(test::plain_output("COINBASE_" + address_, "5"));
        else outs.push_back(test::sealed_output(other_, test::amount_plaintext(9)));
      }
      // Every fifth transaction is a claim and every third has an input, so entries 0 and 15 start
      // out as claims with an input. They give the comparison of htlc_inputs something to work on.
      ledger::Transaction tx = test::tx_of(
          outs, i % 5 == 0 ? ledger::TransactionType(ledger::tx_type::HTLCClaim{"s"}) : ledger::tx_type::Standard{});
      if (i % 3 == 0) {
        ledger::TransactionInput in;
        in.pq_ring_inputs = {"00"};
        // The number makes each image different, so a digest lost or put out of order shows up in
        // the comparison.
        in.pq_ring_signature.key_image = "ki" + std::to_string(i);
        in.commitment.t_vector = {1};
        tx.inputs.push_back(in);
      }
      Json e = test::entry_json(static_cast<std::uint64_t>(i), i, tx);
      const int shape = std::uniform_int_distribution<int>(0, 9)(rng);
      // Three shapes in ten spoil the element while the list stays valid: a bare number, a
      // transaction whose fee is text, or an array. The array's string holds a comma and a
      // bracket, which must not be taken for the end of an element.
      if (shape == 0) e = Json(i);
      else if (shape == 1) e["transaction"]["fee"] = "x";
      else if (shape == 2) e = Json::array({1, "a,]", Json::object()});
      list.push_back(e);
    }
    std::string text = list.dump(std::uniform_int_distribution<int>(0, 1)(rng) ? -1 : 1);
    // An escape in a capsule: the same text once decoded.
    const std::size_t at = text.find("\"kyber_capsule\":\"");
    if (at != std::string::npos && rng() % 2)
      text.replace(at + 17, 1,
                   "\\u00" + crypto::hex_encode(std::vector<std::uint8_t>{static_cast<std::uint8_t>(text[at + 17])}));
    return text;
  }

  std::optional<mlkem768::ExpandedSecretKey> key_;
  std::string address_;
  std::vector<std::uint8_t> public_key_, other_;
};

TEST_F(LedgerStream, AgreesWithTheWholeScanOnRandomListsAndSplits) {
  std::mt19937 rng(3);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const std::string body = list(rng);
    const auto whole = ledger::scan_ledger(body, *key_, address_, 1);
    ASSERT_TRUE(whole.has_value());
    // The streamed scan runs with 1, 2 and 3 threads in turn, against a whole scan on a single
    // thread as the reference.
    expect_same(streamed(body, *key_, address_, rng, 1 + round % 3), whole);
  }
}

// The job store holds the jobs in flight only, in a ring whose segments take later jobs once
// theirs are let go: made tiny here (four jobs a segment, eight segments), the scan goes round
// it many times a list and waits for its openings whenever a few are in flight.
TEST_F(LedgerStream, AgreesWithTheWholeScanGoingRoundASmallJobStore) {
  // Four jobs in each of eight segments make 32 places, while a list can carry up to 30 × 3 = 90
  // outputs. The call names no scan, so it has to come before the first one is created.
  ledger::testing::set_stream_job_ring(2, 8);
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const std::string body = list(rng);
    const auto whole = ledger::scan_ledger(body, *key_, address_, 1);
    ASSERT_TRUE(whole.has_value());
    expect_same(streamed(body, *key_, address_, rng, 1 + round % 3), whole);
  }
  // The small ring would otherwise stay in force for scans made by later tests.
  ledger::testing::reset_stream_job_ring();
}

TEST_F(LedgerStream, BrokenListsAndWhiteSpaceAsTheWholeScanReadsThem) {
  std::mt19937 rng(5);
  const std::string coin =
      test::entry_json(1, 0, test::tx_of({test::sealed_output(public_key_, test::amount_plaintext(5))})).dump();
  // Besides misplaced commas and brackets, these try the points where a splitter can lose its
  // place: a bracket inside a string, an escaped quote that leaves the string open, an escaped
  // backslash after which the quote does close it, and text ending within an escape. No-break
  // spaces are allowed around the list, but whether one is accepted inside it is left to the whole
  // scan's verdict.
  const std::vector<std::string> bodies = {"",
                                           " ",
                                           "[",
                                           "]",
                                           "[]",
                                           " [ ] ",
                                           "\xC2\xA0[]\xC2\xA0 \xE3\x80\x80",
                                           "[]x",
                                           "[] ]",
                                           "[,]",
                                           "[1,]",
                                           "[1,,2]",
                                           "[1 2]",
                                           "[1}",
                                           "[{]",
                                           "[\"a]\"]",
                                           "[\"a\\\"]\"]",
                                           "[\"\\\\\"]",
                                           "[[[]]]",
                                           "[{\"a\":[1,{\"b\":\"]\"}]}]",
                                           "{}",
                                           "1",
                                           "[1][2]",
                                           "[" + coin + "]",
                                           "[" + coin + "," + coin + "]",
                                           "[ " + coin + " ,\n" + coin + "\t]",
                                           "[" + coin + ",]",
                                           "[" + coin + "]\xC2\xA0",
                                           "[" + coin + "] x",
                                           "[" + coin,
                                           "[" + coin.substr(0, coin.size() / 2) + "]",
                                           "[\xC2\xA0" + coin + "]",
                                           "[\"\\",
                                           "[\"\\u00"};
  for (const auto& body : bodies) {
    SCOPED_TRACE(testing::PrintToString(body));
    // The exchange trims the whole answer's white space before the whole scan reads it.
    const auto whole = ledger::scan_ledger(trim_unicode_space(body), *key_, address_, 1);
    // The stream gets the untrimmed body, so it must pass over the outer white space by itself,
    // even when that arrives in separate pieces.
    for (int round = 0; round < 8; ++round) expect_same(streamed(body, *key_, address_, rng, 2), whole);
  }
}

// One element longer than the bound ends the scan at once, however the rest would read.
TEST_F(LedgerStream, AnEndlessElementEndsTheScan) {
  ledger::LedgerStreamScan scan(*key_, address_, 1);
  ASSERT_TRUE(scan.feed("[{\"height\":1,\"x\":\""));
  const std::string filler(1024 * 1024, 'a');
  bool fed = true;
  // The quotient plus one pieces are offered, so together with the opening text they exceed the
  // bound: for a bound of 4 MiB that would be five pieces of 1 MiB. The loop stops at the first
  // refusal.
  for (std::size_t i = 0; fed && i <= ledger::kMaxLedgerEntryBytes / filler.size(); ++i) fed = scan.feed(filler);
  EXPECT_FALSE(fed);
  // This flag tells an oversized element apart from a malformed list, since finish returns nothing
  // in both cases.
  EXPECT_TRUE(scan.entry_too_large());
  EXPECT_FALSE(scan.finish().has_value());
}

}  // namespace
