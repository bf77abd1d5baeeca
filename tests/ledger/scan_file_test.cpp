// The sealed scan file: only this wallet's key opens it, for the node it came from; a file that
// does not open or check is as none; balance and history read only what is new once it exists,
// and answer as a reading of the whole list would.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "fakes/node_over_tor.h"
#include "ledger/balance.h"
#include "ledger/history.h"
#include "ledger/open_vorl_wallet.h"
#include "ledger/scan_file.h"
#include "sealing.h"
#include "support/error_text.h"
#include "support/temp_home.h"

namespace {

using namespace vorl;
using fake::HttpReply;

class ScanFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto kp = mlkem768::keygen();
    secret_.assign(kp.secret_key.begin(), kp.secret_key.end());
    keys_.kyber_secret_hex = crypto::hex_encode(secret_);
    keys_.vorl_address = crypto::hex_encode(kp.public_key);
    public_key_ = kp.public_key;
    other_ = mlkem768::keygen().public_key;
    key_.emplace(*mlkem768::ExpandedSecretKey::from_secret_key(secret_));
  }

  Json coin_entry(std::uint64_t height, std::uint64_t flames, bool ours = true) {
    return test::entry_json(
        height, 1700000000 + static_cast<std::int64_t>(height),
        test::tx_of({test::sealed_output(ours ? public_key_ : other_, test::amount_plaintext(flames))}));
  }

  // A resume point of a small list: coins of ours at heights 1 and 3, others' between.
  ledger::ScanResume resume_of(const std::vector<Json>& elements) {
    Json list = Json::array();
    for (const Json& e : elements) list.push_back(e);
    ledger::LedgerStreamScan scan(*key_, keys_.vorl_address, 1);
    EXPECT_TRUE(scan.feed(list.dump()));
    auto ledger = scan.finish();
    auto r = scan.take_resume();
    EXPECT_TRUE(r.has_value());
    r->ledger = std::move(*ledger);
    return *r;
  }
  // `r` sealed, then opened again, for node "n".
  std::optional<ledger::ScanResume> reopened(const ledger::ScanResume& r) const {
    return ledger::open_scan_file(ledger::seal_scan_file(r, "n", keys_.vorl_address, secret_), "n", keys_.vorl_address,
                                  secret_);
  }
  std::vector<Json> small() { return {coin_entry(1, 10), coin_entry(2, 20, false), coin_entry(3, 30)}; }

  std::vector<std::uint8_t> secret_;
  vault::WalletKeys keys_;
  std::vector<std::uint8_t> public_key_, other_;
  std::optional<mlkem768::ExpandedSecretKey> key_;
};

TEST_F(ScanFile, OpensOnlyUnderItsKeyForItsNodeAndAddress) {
  const ledger::ScanResume r = resume_of(small());
  const auto file = ledger::seal_scan_file(r, "node.onion", keys_.vorl_address, secret_);
  ASSERT_FALSE(file.empty());
  const auto opened = ledger::open_scan_file(file, "node.onion", keys_.vorl_address, secret_);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->last_height, 3u);
  EXPECT_EQ(opened->window_from, 1u);
  EXPECT_EQ(opened->window_digest, r.window_digest);
  EXPECT_EQ(opened->prefix_elements, 3u);
  ASSERT_EQ(opened->ledger.entries.size(), 2u);
  EXPECT_EQ(opened->ledger.entries[0].transaction, r.ledger.entries[0].transaction);
  EXPECT_EQ(opened->ledger.entries[1].height, 3u);
  EXPECT_EQ(opened->ledger.entries[1].timestamp, r.ledger.entries[1].timestamp);
  ASSERT_EQ(opened->ledger.hits.size(), 2u);
  EXPECT_EQ(opened->ledger.hits[1].match.amount, 30u);
  EXPECT_EQ(opened->ledger.entries[1].transaction, r.ledger.entries[1].transaction);
  EXPECT_EQ(opened->seen, r.seen);

  auto other_secret = secret_;
  other_secret[5] ^= 1;
  EXPECT_FALSE(ledger::open_scan_file(file, "node.onion", keys_.vorl_address, other_secret));
  EXPECT_FALSE(ledger::open_scan_file(file, "other.onion", keys_.vorl_address, secret_));
  EXPECT_FALSE(ledger::open_scan_file(file, "node.onion", "ab" + keys_.vorl_address, secret_));
  EXPECT_FALSE(ledger::open_scan_file(file, "node.onion", keys_.vorl_address, std::span(secret_).first(100)));
  for (std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{20}, file.size() / 2, file.size() - 1}) {
    auto bent = file;
    bent[at] ^= 0x40;
    EXPECT_FALSE(ledger::open_scan_file(bent, "node.onion", keys_.vorl_address, secret_)) << at;
  }
  EXPECT_FALSE(
      ledger::open_scan_file(std::span(file).first(file.size() - 1), "node.onion", keys_.vorl_address, secret_));
  EXPECT_FALSE(ledger::open_scan_file({}, "node.onion", keys_.vorl_address, secret_));
}

// A record sealed under the right key whose content does not hold together is refused too.
TEST_F(ScanFile, ContentThatDoesNotCheckIsRefused) {
  const ledger::ScanResume good = resume_of(small());
  const std::vector<std::function<void(ledger::ScanResume&)>> bends = {
      [](ledger::ScanResume& r) { r.ledger.hits[1].entry = 2; },
      [](ledger::ScanResume& r) { r.ledger.hits[1].output = 1; },
      [](ledger::ScanResume& r) { r.ledger.hits[1].entry = 0; },  // the same capsule twice
      [](ledger::ScanResume& r) { r.ledger.hits.pop_back(); },     // an entry without a hit
      [](ledger::ScanResume& r) { r.ledger.entries[0].transaction->outputs.clear(); },
      [](ledger::ScanResume& r) { r.ledger.entries[1].height = 4; },
      [](ledger::ScanResume& r) { r.seen.pop_back(); },
      [](ledger::ScanResume& r) { r.seen.push_back(r.seen[0]); },
      [](ledger::ScanResume& r) { std::swap(r.seen[0], r.seen[1]); },
      [](ledger::ScanResume& r) { r.ledger.key_image_digests.assign(2, ledger::ScanDigest{}); },
      [](ledger::ScanResume& r) { r.window_from = 4; },
      [](ledger::ScanResume& r) { r.last_height = 2; },  // an entry above the last height read
      [](ledger::ScanResume& r) { r.window_elements = 0; },
      [](ledger::ScanResume& r) { r.window_elements = 4; },
      // The runs: every element read in one, the last ending at the last height and matching
      // its element digests.
      [](ledger::ScanResume& r) { r.spans.clear(); },
      [](ledger::ScanResume& r) { --r.spans.back().elements; },
      [](ledger::ScanResume& r) { r.spans.back().to_height = 2; },
      [](ledger::ScanResume& r) { r.spans.back().from_height = 2; },  // the window begins before it
      [](ledger::ScanResume& r) { r.spans.back().digest[0] ^= 1; },
      [](ledger::ScanResume& r) { r.open_digests[1][0] ^= 1; },
      [](ledger::ScanResume& r) { r.open_digests.pop_back(); },
      [](ledger::ScanResume& r) {  // a closed run smaller than a run is made
        r.spans.insert(r.spans.begin(), ledger::ScanSpan{0, 0, 1, {}});
        ++r.prefix_elements;
      },
      [](ledger::ScanResume& r) {  // runs out of the list's order
        r.spans.insert(r.spans.begin(), ledger::ScanSpan{3, 3, ledger::kSpanElements, {}});
        r.prefix_elements += ledger::kSpanElements;
      },
  };
  for (std::size_t i = 0; i < bends.size(); ++i) {
    ledger::ScanResume r = good;
    bends[i](r);
    EXPECT_FALSE(reopened(r)) << i;
  }
  EXPECT_TRUE(reopened(good));
}

// The list's swap contracts are kept with their heights, in the list's order, and only those.
TEST_F(ScanFile, ContractsAreKeptAndChecked) {
  ledger::TransactionInput in;
  in.pq_ring_inputs = {"ab"};
  in.pq_ring_signature.key_image = "k1";
  in.commitment.t_vector = {7, 8};
  in.source_height = 2;
  ledger::Transaction claim = test::tx_of({test::plain_output("pq_vorl_x", "00")}, ledger::tx_type::HTLCClaim{"s"});
  claim.inputs.push_back(in);
  const ledger::ScanResume good = resume_of(
      {coin_entry(1, 10),
       test::entry_json(2, 5, test::tx_of({test::plain_output("pq_lock", "00")}, ledger::tx_type::HTLCLock{"h", 9})),
       coin_entry(3, 30), test::entry_json(3, 6, claim)});
  ASSERT_EQ(good.ledger.contracts.size(), 2u);
  const auto opened = reopened(good);
  ASSERT_TRUE(opened.has_value());
  ASSERT_EQ(opened->ledger.contracts.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(opened->ledger.contracts[i].height, good.ledger.contracts[i].height);
    EXPECT_EQ(opened->ledger.contracts[i].timestamp, good.ledger.contracts[i].timestamp);
    EXPECT_EQ(opened->ledger.contracts[i].transaction, good.ledger.contracts[i].transaction);
  }
  // The claim's input as the swap readers read it: its ring left out.
  ASSERT_EQ(opened->ledger.contracts[1].transaction->inputs.size(), 1u);
  in.pq_ring_inputs.clear();
  EXPECT_EQ(opened->ledger.contracts[1].transaction->inputs[0], in);

  const std::vector<std::function<void(ledger::ScanResume&)>> bends = {
      [](ledger::ScanResume& r) { r.ledger.contracts[1].height = 4; },  // above the last height read
      [](ledger::ScanResume& r) { std::swap(r.ledger.contracts[0], r.ledger.contracts[1]); },
      [](ledger::ScanResume& r) { r.ledger.contracts[0].transaction->tx_type = ledger::tx_type::Standard{}; },
  };
  for (std::size_t i = 0; i < bends.size(); ++i) {
    ledger::ScanResume r = good;
    bends[i](r);
    EXPECT_FALSE(reopened(r)) << i;
  }
}

// A file of the format before (its runs not kept) is never read: the list is read again.
TEST_F(ScanFile, AFileOfAnEarlierVersionDoesNotOpen) {
  auto file = ledger::seal_scan_file(resume_of(small()), "n", keys_.vorl_address, secret_);
  ASSERT_EQ(std::string(file.begin(), file.begin() + 6), "VSCAN4");
  file[5] = '3';
  EXPECT_FALSE(ledger::open_scan_file(file, "n", keys_.vorl_address, secret_));
}

class ScanFileOverTor : public ScanFile {
 protected:
  void SetUp() override {
    ScanFile::SetUp();
    // Each call here stands for another refresh: none reuses the scan of the one before.
    vorl::ledger::testing::set_shared_scan_lifetime(std::chrono::milliseconds(0));
    env_.node.set("GET", "/info", HttpReply::ok("{\"blocks\":100}"));
    env_.node.set_handler("GET", "/all_transactions",
                          [this](const fake::ReceivedRequest&) { return HttpReply::ok(list(0)); });
  }
  // Answers from_height as the development node does.
  void answer_from_height() {
    env_.node.set_handler("GET", "/all_transactions?*", [this](const fake::ReceivedRequest& r) {
      const std::string_view p = r.path;
      return HttpReply::ok(list(std::stoull(std::string(p.substr(p.find('=') + 1)))));
    });
  }
  std::string list(std::uint64_t from) {
    std::lock_guard l(mu_);
    Json out = Json::array();
    for (const Json& e : chain_)
      if (e["height"].get<std::uint64_t>() >= from) out.push_back(e);
    return out.dump();
  }
  void add(Json e) {
    std::lock_guard l(mu_);
    chain_.push_back(std::move(e));
  }
  void replace_last(Json e) {
    std::lock_guard l(mu_);
    chain_.back() = std::move(e);
  }
  std::vector<std::string> paths() { return env_.node.take_paths("/all_transactions"); }
  void TearDown() override {
    vorl::ledger::testing::set_shared_scan_lifetime(ledger::kSharedScanLifetime);
    ScanFile::TearDown();
  }
  std::filesystem::path file() const { return home_.wallet_dir() / vault::kScanFileName; }
  Result<double> balance() { return test::run_task(ledger::get_vorl_balance(keys_)); }
  Result<Json> history() { return test::run_task(ledger::get_history(keys_)); }
  // What a wallet without the file answers.
  Result<double> fresh_balance() {
    std::filesystem::remove(file());
    auto b = balance();
    paths();
    return b;
  }

  test::TempHome home_;
  test::NodeOverTor env_;
  std::mutex mu_;
  std::vector<Json> chain_;
};

TEST_F(ScanFileOverTor, ARefreshAsksOnlyFromTheWindowAndAnswersAsAWholeReading) {
  answer_from_height();
  for (std::uint64_t h = 1; h <= 6; ++h) add(coin_entry(h, h * 1000, h % 2 == 0));
  EXPECT_EQ(balance(), 12000 / 1e9);
  EXPECT_EQ(paths(), std::vector<std::string>{"/all_transactions"});
  struct stat st{};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  add(coin_entry(7, 700));
  add(coin_entry(8, 800, false));
  EXPECT_EQ(balance(), 12700 / 1e9);
  // The window's blocks and what is new, then one older run compared again (here the only one,
  // from the first height).
  EXPECT_EQ(paths(), (std::vector<std::string>{"/all_transactions?from_height=4", "/all_transactions?from_height=1"}));
  const auto h = history();
  ASSERT_TRUE(h.has_value()) << h.error();
  EXPECT_EQ(h->size(), 4u);
  EXPECT_EQ(paths(), (std::vector<std::string>{"/all_transactions?from_height=6", "/all_transactions?from_height=1"}));

  // The spent file still applies at every call.
  const std::string capsule = chain_[6]["transaction"]["outputs"][0]["kyber_capsule"].get<std::string>();
  std::ofstream(home_.wallet_dir() / vault::kSpendsFileName) << capsule << "\n";
  EXPECT_EQ(balance(), 12000 / 1e9);
  EXPECT_EQ(fresh_balance(), 12000 / 1e9);
}

TEST_F(ScanFileOverTor, AChangedWindowIsReadAgainFromTheStart) {
  answer_from_height();
  for (std::uint64_t h = 1; h <= 6; ++h) add(coin_entry(h, h * 1000, true));
  EXPECT_EQ(balance(), 21000 / 1e9);
  paths();
  replace_last(coin_entry(6, 50));  // the last block is another one now
  EXPECT_EQ(balance(), 15050 / 1e9);
  EXPECT_EQ(paths(), (std::vector<std::string>{"/all_transactions?from_height=4", "/all_transactions"}));
  EXPECT_EQ(balance(), 15050 / 1e9);
  EXPECT_EQ(paths(), (std::vector<std::string>{"/all_transactions?from_height=4", "/all_transactions?from_height=1"}));
}

// A refresh that finds nothing new leaves the file as it is (not written again, not synced);
// one that finds a block replaces it.
TEST_F(ScanFileOverTor, NothingNewLeavesTheFileUnwritten) {
  answer_from_height();
  for (std::uint64_t h = 1; h <= 5; ++h) add(coin_entry(h, h * 1000, h != 2));
  EXPECT_EQ(balance(), 13000 / 1e9);
  const auto inode = [this] {
    struct stat st{};
    EXPECT_EQ(::stat(file().c_str(), &st), 0);
    return st.st_ino;
  };
  const auto first = inode();
  EXPECT_EQ(balance(), 13000 / 1e9);
  ASSERT_TRUE(history().has_value());
  EXPECT_EQ(inode(), first);
  add(coin_entry(6, 6));
  EXPECT_EQ(balance(), 13006 / 1e9);
  EXPECT_NE(inode(), first);
}

// A node that does not know the query answers the whole list: read the same way.
TEST_F(ScanFileOverTor, ANodeIgnoringTheQueryGivesTheSameAnswers) {
  for (std::uint64_t h = 1; h <= 6; ++h) add(coin_entry(h, h * 1000, h != 3));
  EXPECT_EQ(balance(), 18000 / 1e9);
  add(coin_entry(7, 7));
  EXPECT_EQ(balance(), 18007 / 1e9);
  replace_last(coin_entry(7, 9));
  EXPECT_EQ(balance(), 18009 / 1e9);
  EXPECT_EQ(fresh_balance(), 18009 / 1e9);
}

TEST_F(ScanFileOverTor, AFileThatDoesNotOpenIsDiscarded) {
  answer_from_height();
  for (std::uint64_t h = 1; h <= 4; ++h) add(coin_entry(h, h * 1000, true));
  std::filesystem::create_directories(home_.wallet_dir());
  std::ofstream(file(), std::ios::binary) << "VSCAN1 not a sealed record at all";
  EXPECT_EQ(balance(), 10000 / 1e9);
  EXPECT_EQ(paths(), std::vector<std::string>{"/all_transactions"});
  // Replaced by one that opens.
  EXPECT_TRUE(ledger::load_scan_file(config::node_host(), keys_.vorl_address, keys_.kyber_secret_hex).has_value());
  // Another wallet's file is as none.
  const auto kp = mlkem768::keygen();
  vault::WalletKeys other;
  other.kyber_secret_hex = crypto::hex_encode(std::span(kp.secret_key.data(), kp.secret_key.size()));
  other.vorl_address = crypto::hex_encode(kp.public_key);
  EXPECT_EQ(test::run_task(ledger::get_vorl_balance(other)), 0.0);
  EXPECT_EQ(paths(), std::vector<std::string>{"/all_transactions"});
}

// A chain changed below its compared top blocks while the top stayed the same: each refresh
// compares one older run again, so the change is seen (and the list read again) within as many
// refreshes as the file keeps runs; until then the answers are those of the old chain.
class ScanFileDeepChange : public ScanFileOverTor {
 protected:
  static constexpr std::uint64_t kHeights = 130, kPerHeight = 4;
  void SetUp() override {
    ScanFileOverTor::SetUp();
    for (std::uint64_t h = 1; h <= kHeights; ++h)
      for (std::uint64_t i = 0; i < kPerHeight; ++i) base_.push_back(coin_entry(h, amount(h, i), i == 0));
  }
  static std::uint64_t amount(std::uint64_t h, std::uint64_t i) { return 1000 * h + i; }
  std::uint64_t expected() {
    std::lock_guard l(mu_);
    return expected_;
  }
  void reset() {
    std::filesystem::remove(file());
    std::lock_guard l(mu_);
    chain_ = base_;
    expected_ = 0;
    for (std::uint64_t h = 1; h <= kHeights; ++h) expected_ += amount(h, 0);
  }
  // The block at `depth` (1: the top one) holds other elements now, one of them a coin of ours.
  void replace_block(std::uint64_t depth) {
    const std::uint64_t h = kHeights - depth + 1;
    std::vector<Json> now;
    for (Json& e : chain_)
      if (e["height"].get<std::uint64_t>() != h) now.push_back(std::move(e));
    auto at = std::find_if(now.begin(), now.end(), [&](const Json& e) { return e["height"].get<std::uint64_t>() > h; });
    now.insert(at, {coin_entry(h, 7, false), coin_entry(h, 5)});
    std::lock_guard l(mu_);
    chain_ = std::move(now);
    expected_ = expected_ - amount(h, 0) + 5;
  }
  // One element's text changed in place (its coin's amount), nothing else.
  void change_old_entry(std::uint64_t height) {
    std::lock_guard l(mu_);
    for (Json& e : chain_) {
      if (e["height"].get<std::uint64_t>() != height) continue;
      e = coin_entry(height, 3);
      expected_ = expected_ - amount(height, 0) + 3;
      return;
    }
  }
  // Refreshes, each after a new block, until the answer is the changed chain's: how many it took
  // (0 when none of `most` did).
  int refreshes_until_seen(int most) {
    for (int n = 1; n <= most; ++n) {
      add(coin_entry(kHeights + 100 + n, 1, false));
      const auto b = balance();
      EXPECT_TRUE(b.has_value()) << b.error();
      if (b && *b == static_cast<double>(expected()) / 1e9) return n;
    }
    return 0;
  }
  std::vector<Json> base_;
  std::uint64_t expected_ = 0;
};

TEST_F(ScanFileDeepChange, ABlockReplacedAtAnyDepthOrAnOldEntryChangedIsSeenWithinTheRuns) {
  // 520 elements: three runs (256, 256, 8 elements), the top 3 blocks compared at every refresh.
  const int runs = static_cast<int>((kHeights * kPerHeight) / ledger::kSpanElements + 1);
  struct Case {
    const char* name;
    bool node_knows_query;
    std::function<void()> change;
  } cases[] = {
      {"depth 4", true, [this] { replace_block(4); }},
      {"depth 10", true, [this] { replace_block(10); }},
      {"depth 100", true, [this] { replace_block(100); }},
      {"depth 130 (the first block)", true, [this] { replace_block(130); }},
      {"an old entry", true, [this] { change_old_entry(2); }},
      {"depth 100, a node ignoring the query", false, [this] { replace_block(100); }},
      {"an old entry, a node ignoring the query", false, [this] { change_old_entry(70); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env_.node.set_handler("GET", "/all_transactions?*", [this, &c](const fake::ReceivedRequest& r) {
      const std::string_view p = r.path;
      return HttpReply::ok(list(c.node_knows_query ? std::stoull(std::string(p.substr(p.find('=') + 1))) : 0));
    });
    reset();
    ASSERT_EQ(balance(), static_cast<double>(expected()) / 1e9);
    c.change();
    const int n = refreshes_until_seen(runs);
    EXPECT_GE(n, 1);
    // Seen: the file was made again from the whole list, and stays right from there.
    add(coin_entry(kHeights + 200, 2));
    {
      std::lock_guard l(mu_);
      expected_ += 2;
    }
    EXPECT_EQ(balance(), static_cast<double>(expected()) / 1e9);
    EXPECT_EQ(fresh_balance(), static_cast<double>(expected()) / 1e9);
  }
}

// A reorganisation as chains make them: every block from the fork up replaced, the top ones
// too. Seen at once, at any depth, by the top blocks.
TEST_F(ScanFileDeepChange, AForkAtAnyDepthIsSeenAtTheFirstRefresh) {
  answer_from_height();
  for (std::uint64_t depth : {4u, 10u, 100u}) {
    SCOPED_TRACE(depth);
    reset();
    ASSERT_EQ(balance(), static_cast<double>(expected()) / 1e9);
    for (std::uint64_t d = depth; d >= 1; --d) replace_block(d);
    EXPECT_EQ(balance(), static_cast<double>(expected()) / 1e9);
  }
}

// A node whose chain is now lower than the one kept (it went back, or is another node): read
// again from the start, whatever its top blocks hold.
TEST_F(ScanFileDeepChange, ANodeLowerThanTheKeptHeightIsReadAgain) {
  answer_from_height();
  reset();
  ASSERT_EQ(balance(), static_cast<double>(expected()) / 1e9);
  {
    std::lock_guard l(mu_);
    std::erase_if(chain_, [](const Json& e) { return e["height"].get<std::uint64_t>() > kHeights - 2; });
    expected_ -= amount(kHeights, 0) + amount(kHeights - 1, 0);
  }
  paths();
  EXPECT_EQ(balance(), static_cast<double>(expected()) / 1e9);
  const auto asked = paths();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), "/all_transactions");
}

// A node that answers the query with an error, or with something that is not a list, is read
// whole instead, and keeps working; only a node that fails the plain request too is an error.
TEST_F(ScanFileOverTor, ANodeRefusingTheQueryIsReadWhole) {
  for (std::uint64_t h = 1; h <= 6; ++h) add(coin_entry(h, h * 1000, h != 3));
  const std::function<HttpReply()> refusals[] = {
      [] { return HttpReply::status(400, "Bad Request"); },
      [] { return HttpReply::status(404, "Not Found", "no such route"); },
      [] { return HttpReply::status(500, "Internal Server Error"); },
      [] { return HttpReply::ok("<html>from_height?</html>"); },
      [] { return HttpReply::raw(""); },  // the stream closed without an answer
  };
  std::uint64_t h = 6, total = 18000;
  for (std::size_t i = 0; i < std::size(refusals); ++i) {
    SCOPED_TRACE(i);
    env_.node.set_handler("GET", "/all_transactions?*", [&, i](const fake::ReceivedRequest&) { return refusals[i](); });
    ++h;
    total += h;
    add(coin_entry(h, h));
    EXPECT_EQ(balance(), total / 1e9);
    EXPECT_EQ(paths().back(), "/all_transactions");
    const auto hist = history();
    ASSERT_TRUE(hist.has_value()) << hist.error();
    EXPECT_EQ(hist->size(), h - 1);
    // The file is kept and used: only the new block is opened, and the answers stay right.
    EXPECT_TRUE(ledger::load_scan_file(config::node_host(), keys_.vorl_address, keys_.kyber_secret_hex).has_value());
  }
  EXPECT_EQ(fresh_balance(), total / 1e9);

  // The plain request failing as well is the error shown.
  env_.node.set_handler("GET", "/all_transactions?*",
                        [](const fake::ReceivedRequest&) { return HttpReply::status(404, "Not Found"); });
  env_.node.set("GET", "/all_transactions", HttpReply::status(503, "Service Unavailable"));
  const auto failed = balance();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text().rfind("Erreur HTTP: HTTP/1.1 503", 0), 0u) << failed.error();
  EXPECT_EQ(paths(), (std::vector<std::string>{"/all_transactions?from_height=9", "/all_transactions"}));
}

}  // namespace
