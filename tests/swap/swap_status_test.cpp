// get_swap_status against the fake node (the VORL ledger) and the Esplora stand-in: what each
// chain shows of each swap, and the next step for its user.
#include <gtest/gtest.h>

#include "btc/btc_fixture.h"
#include "crypto/blake3.h"
#include "fakes/fake_node.h"
#include "ledger/balance.h"
#include "ledger/history.h"
#include "ledger/open_vorl_wallet.h"
#include "ledger/sealing.h"
#include "support/error_text.h"
#include "support/temp_home.h"
#include "swap/btc_htlc.h"
#include "swap/claim_btc_swap.h"
#include "swap/get_swap_status.h"
#include "swap/refund_btc_swap.h"
#include "vault/wallet_dir.h"

namespace vorl::swap {
namespace {

constexpr const char* kNodeHost = "vorlstatusnodeaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.onion";
constexpr const char* kSellerVorl = "5e11e7";

std::string upper_case(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class SwapStatusTest : public btc::BtcTest {
 protected:
  SwapStatusTest() {
    test::EsploraOverTor::socks().map(kNodeHost, 8100, node.port());
    config::set_node_host(kNodeHost);
    node.set("GET", "/info", fake::HttpReply::ok(R"({"blocks":100})"));
    // Each call stands for another refresh: the ledger changes between them at the same height.
    ledger::testing::set_shared_scan_lifetime(std::chrono::milliseconds(0));
  }
  ~SwapStatusTest() override {
    ledger::testing::set_shared_scan_lifetime(ledger::kSharedScanLifetime);
    ledger::forget_shared_scans();
    test::EsploraOverTor::socks().clear(kNodeHost, 8100);
  }

  // A swap whose buyer is the fixture's wallet; its secret made from `n`.
  SwapContract swap_of(std::uint8_t n) const {
    SwapContract s;
    s.buyer_btc_address = receive(0);
    s.buyer_btc_pubkey = crypto::hex_encode(keys.address(btc::Chain::Receive, 0)->public_key);
    s.seller_vorl_address = kSellerVorl;
    s.seller_btc_pubkey = crypto::hex_encode(keys_of(seller_seed).address(btc::Chain::Receive, 0)->public_key);
    s.vorl_amount_flames = 2'000'000'000;
    s.btc_amount_sats = 100000;
    s.htlc_secret = crypto::hex_encode(std::vector<std::uint8_t>(32, n));
    s.htlc_hash = crypto::hex_encode(crypto::blake3(std::vector<std::uint8_t>(32, n)));
    return s;
  }
  static std::string address_of(const SwapContract& s) {
    return create_btc_htlc(s.buyer_btc_pubkey, s.seller_btc_pubkey, s.htlc_secret, 144).value();
  }
  Result<Json> status(const std::vector<SwapContract>& swaps, const std::string& pubkey, const std::string& vorl,
                      const std::string& kyber_secret_hex = "") {
    return test::run_task(get_swap_status({swaps, pubkey, vorl, kyber_secret_hex}));
  }
  // A claim of `lock` (an input carrying its commitment, as every real claim's does) paying `paid`.
  static ledger::Transaction claim_of(const ledger::TransactionOutput& lock, const std::string& secret,
                                      const ledger::TransactionOutput& paid = test::plain_output("pq_vorl_paid",
                                                                                                 "00")) {
    ledger::Transaction tx = test::tx_of({paid}, ledger::tx_type::HTLCClaim{secret});
    ledger::TransactionInput in;
    in.commitment = lock.lattice_commitment;
    in.pq_ring_signature.key_image = "11";
    tx.inputs.push_back(in);
    return tx;
  }
  static ledger::Transaction refund_of(const ledger::TransactionOutput& lock, const std::string& hash) {
    ledger::Transaction tx = test::tx_of({test::plain_output("pq_vorl_back", "00")}, ledger::tx_type::HTLCRefund{hash});
    ledger::TransactionInput in;
    in.commitment = lock.lattice_commitment;
    in.pq_ring_signature.key_image = "22";
    tx.inputs.push_back(in);
    return tx;
  }
  void serve_ledger(const Json& list) { node.set("GET", "/all_transactions", fake::HttpReply::ok(list.dump())); }

  test::TempHome home;
  std::string seller_seed = btc::seed_hex(44);
  fake::FakeNode node;
};

TEST_F(SwapStatusTest, BothChainsAndTheNextStepOfEachRole) {
  const auto stalled = swap_of(1), unfunded = swap_of(2), locked = swap_of(3), claimed = swap_of(4);
  fund(address_of(stalled), 100000, false);
  fund(address_of(locked), 100000, false);
  fund(address_of(claimed), 100000, false);
  net.esplora.mine(10);  // the funding outputs have 10 confirmations

  Json ledger = Json::array();
  const auto lock_output = test::plain_output("pq_vorl_lock", "00");
  ledger.push_back(
      test::entry_json(10, 1, test::tx_of({lock_output}, ledger::tx_type::HTLCLock{locked.htlc_hash, 144})));
  ledger.push_back(
      test::entry_json(11, 1, test::tx_of({lock_output}, ledger::tx_type::HTLCLock{claimed.htlc_hash, 144})));
  ledger.push_back(test::entry_json(12, 1, claim_of(lock_output, claimed.htlc_secret)));
  serve_ledger(ledger);
  // The seller claims the BTC of the last one.
  auto taken = test::run_task(claim_btc_swap(
      {seller_seed, address_of(claimed), claimed.htlc_secret, claimed.buyer_btc_pubkey, claimed.seller_btc_pubkey}));
  ASSERT_TRUE(taken) << taken.error();
  net.esplora.mine(1);  // 11 confirmations

  const std::vector<SwapContract> swaps{stalled, unfunded, locked, claimed};
  net.esplora.clear_requests();
  auto as_buyer = status(swaps, upper_case(stalled.buyer_btc_pubkey), "");
  ASSERT_TRUE(as_buyer) << as_buyer.error();
  ASSERT_EQ(as_buyer->size(), 4u);
  // One tip and one history per contract address; one ledger download.
  EXPECT_EQ(net.esplora.requests().size(), 5u);
  EXPECT_EQ(node.requests_for("/all_transactions").size(), 1u);

  const Json& s0 = (*as_buyer)[0];
  EXPECT_EQ(s0["htlc_hash"], stalled.htlc_hash);
  EXPECT_EQ(s0["role"], "buyer");
  EXPECT_EQ(s0["btc"]["address"], address_of(stalled));
  EXPECT_EQ(s0["btc"]["funded_sats"], 100000u);
  EXPECT_EQ(s0["btc"]["confirmations"], 11u);
  EXPECT_EQ(s0["btc"]["unspent_sats"], 100000u);
  EXPECT_EQ(s0["btc"]["refund_in_blocks"], 133u);
  EXPECT_EQ(s0["vorl"]["locked"], false);
  EXPECT_EQ(s0["next_action"], "wait");
  EXPECT_EQ(s0["next"],
            "En attente du verrouillage des VORL par le vendeur. S'il ne les verrouille pas, "
            "remboursement BTC possible dans 133 blocs (environ 22 h 10 min).");

  const Json& s1 = (*as_buyer)[1];
  EXPECT_EQ(s1["btc"]["funded_sats"], 0u);
  EXPECT_EQ(s1["btc"]["confirmations"], nullptr);
  EXPECT_EQ(s1["next_action"], "lock_btc");
  EXPECT_EQ(s1["next"], "Verrouillez vos BTC (étape 1).");

  const Json& s2 = (*as_buyer)[2];
  EXPECT_EQ(s2["vorl"]["locked"], true);
  EXPECT_EQ(s2["vorl"]["lock_height"], 10u);
  EXPECT_EQ(s2["vorl"]["refund_in_blocks"], 54u);  // 10 + 144 - 100
  EXPECT_EQ(s2["next_action"], "claim_vorl");

  const Json& s3 = (*as_buyer)[3];
  EXPECT_EQ(s3["btc"]["claimed"], true);
  EXPECT_EQ(s3["btc"]["unspent_sats"], 0u);
  EXPECT_EQ(s3["vorl"]["claimed"], true);
  EXPECT_EQ(s3["next_action"], "done");

  // The seller's side of the same swaps.
  auto as_seller = status(swaps, stalled.seller_btc_pubkey, kSellerVorl);
  ASSERT_TRUE(as_seller) << as_seller.error();
  EXPECT_EQ((*as_seller)[0]["role"], "seller");
  EXPECT_EQ((*as_seller)[0]["next_action"], "lock_vorl");
  EXPECT_EQ(
      (*as_seller)[0]["next"],
      "Verrouillez vos VORL (étape 2). L'acheteur pourra reprendre ses BTC dans 133 blocs (environ 22 h 10 min).");
  EXPECT_EQ((*as_seller)[1]["next_action"], "wait");
  EXPECT_EQ((*as_seller)[2]["next_action"], "claim_btc");
  EXPECT_EQ((*as_seller)[3]["next"], "Swap terminé : vos BTC sont réclamés.");
  auto as_nobody = status({stalled}, "02ab", "other");
  ASSERT_TRUE(as_nobody) << as_nobody.error();
  EXPECT_EQ((*as_nobody)[0]["role"], "observer");
  EXPECT_EQ((*as_nobody)[0]["next_action"], "none");

  // The stalled swap: once the lock is over the buyer refunds, and the refund is seen.
  net.esplora.mine(133);
  auto open = status({stalled}, stalled.buyer_btc_pubkey, "");
  ASSERT_TRUE(open) << open.error();
  EXPECT_EQ((*open)[0]["btc"]["refund_in_blocks"], 0u);
  EXPECT_EQ((*open)[0]["next_action"], "refund_btc");
  auto refunded = test::run_task(refund_btc_swap(
      {seed, address_of(stalled), stalled.htlc_secret, stalled.buyer_btc_pubkey, stalled.seller_btc_pubkey}));
  ASSERT_TRUE(refunded) << refunded.error();
  auto after = status({stalled}, stalled.buyer_btc_pubkey, "");
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ((*after)[0]["btc"]["refunded"], true);
  EXPECT_EQ((*after)[0]["btc"]["refund_in_blocks"], nullptr);
  EXPECT_EQ((*after)[0]["next"], "BTC remboursés : ce swap est clos.");
}

// A record that names the user by one of its keys and a stranger by the other is not the
// user's: funding it would pay a contract whose refund key is the stranger's.
TEST_F(SwapStatusTest, RolesNeedTheUsersOwnKeyAndAddressTogether) {
  const auto mine = swap_of(20);
  auto foreign_key = mine;
  foreign_key.buyer_btc_pubkey = foreign_key.seller_btc_pubkey;  // my address, someone else's key
  auto foreign_address = mine;
  foreign_address.buyer_btc_address = receive(1);  // my key, another address
  auto seller_foreign_key = mine;  // my VORL address, a stranger's BTC key as the seller's
  seller_foreign_key.seller_btc_pubkey =
      crypto::hex_encode(keys_of(btc::seed_hex(55)).address(btc::Chain::Receive, 0)->public_key);
  serve_ledger(Json::array());
  auto as_buyer = status({mine, foreign_key, foreign_address}, mine.buyer_btc_pubkey, "");
  ASSERT_TRUE(as_buyer) << as_buyer.error();
  EXPECT_EQ((*as_buyer)[0]["role"], "buyer");
  EXPECT_EQ((*as_buyer)[1]["role"], "observer");
  EXPECT_EQ((*as_buyer)[1]["next_action"], "none");
  EXPECT_EQ((*as_buyer)[2]["role"], "observer");
  auto as_seller = status({mine}, mine.seller_btc_pubkey, kSellerVorl);
  ASSERT_TRUE(as_seller) << as_seller.error();
  EXPECT_EQ((*as_seller)[0]["role"], "seller");
  auto seller_with_other_key = status({seller_foreign_key}, mine.seller_btc_pubkey, kSellerVorl);
  ASSERT_TRUE(seller_with_other_key) << seller_with_other_key.error();
  EXPECT_EQ((*seller_with_other_key)[0]["role"], "observer");
}

// Anyone may lock a little under a swap's public hash before the seller, with a timeout that
// never ends: the seller's status is of its own lock, the one its key opens.
TEST_F(SwapStatusTest, ADecoyLockNeitherStandsForTheSellersNorSetsItsWait) {
  const auto seller_kyber = mlkem768::keygen();
  auto s = swap_of(21);
  s.seller_vorl_address = crypto::hex_encode(seller_kyber.public_key);
  fund(address_of(s), 100000);
  auto decoy = test::plain_output("pq_vorl_decoy", "00");
  decoy.lattice_commitment.t_vector = {9, 9, 9, 9};
  auto own = test::sealed_output(seller_kyber.public_key, test::amount_plaintext(2'000'000'000));
  Json ledger = Json::array();
  ledger.push_back(
      test::entry_json(5, 1, test::tx_of({decoy}, ledger::tx_type::HTLCLock{s.htlc_hash, UINT64_MAX / 2})));
  ledger.push_back(test::entry_json(10, 1, test::tx_of({own}, ledger::tx_type::HTLCLock{s.htlc_hash, 144})));
  serve_ledger(ledger);
  const std::string key = crypto::hex_encode(seller_kyber.secret_key);
  auto r = status({s}, s.seller_btc_pubkey, s.seller_vorl_address, key);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)[0]["role"], "seller");
  EXPECT_EQ((*r)[0]["vorl"]["lock_height"], 10u);
  EXPECT_EQ((*r)[0]["vorl"]["refund_in_blocks"], 54u);  // 10 + 144 - 100
  EXPECT_EQ((*r)[0]["next_action"], "claim_btc");

  // The decoy claimed (by whoever learnt the secret) says nothing of the seller's lock.
  ledger.push_back(test::entry_json(11, 1, claim_of(decoy, s.htlc_secret)));
  serve_ledger(ledger);
  auto after = status({s}, s.seller_btc_pubkey, s.seller_vorl_address, key);
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ((*after)[0]["vorl"]["claimed"], false);
  EXPECT_EQ((*after)[0]["vorl"]["lock_height"], 10u);
  // The buyer's view skips the spent decoy: the seller's lock is the one to claim.
  const auto buyer_kyber = mlkem768::keygen();
  auto buyer = status({s}, s.buyer_btc_pubkey, crypto::hex_encode(buyer_kyber.public_key),
                      crypto::hex_encode(buyer_kyber.secret_key));
  ASSERT_TRUE(buyer) << buyer.error();
  EXPECT_EQ((*buyer)[0]["vorl"]["lock_height"], 10u);
  EXPECT_EQ((*buyer)[0]["next_action"], "claim_vorl");
  // A key that does not expand is refused before any request.
  auto bad = status({s}, s.seller_btc_pubkey, s.seller_vorl_address, "00");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "❌ Clé secrète Kyber du portefeuille invalide");
}

// The seller locks its VORL only once the contract holds the trade's amount with a
// confirmation; a stranger's payment (dust, before or after the buyer's) neither counts for it
// nor hides the earliest deadline.
TEST_F(SwapStatusTest, TheSellerLocksOnlyOnTheTradesAmountConfirmed) {
  const auto s = swap_of(22);  // 100000 sats
  serve_ledger(Json::array());
  auto step = [&]() {
    auto r = status({s}, s.seller_btc_pubkey, kSellerVorl);
    EXPECT_TRUE(r) << r.error();
    return r ? (*r)[0] : Json();
  };
  fund(address_of(s), 400);  // a stranger's dust, confirmed, before the buyer pays
  net.esplora.mine(9);       // 10 confirmations
  Json dust = step();
  EXPECT_EQ(dust["next_action"], "wait");
  EXPECT_EQ(dust["next"],
            "Le contrat BTC ne contient que 400 sats sur les 100000 attendus : ne verrouillez pas "
            "encore vos VORL.");
  fund(address_of(s), 100000, false);  // the buyer's, in the mempool
  Json unconfirmed = step();
  EXPECT_EQ(unconfirmed["next_action"], "wait");
  EXPECT_EQ(unconfirmed["next"], "En attente d'une confirmation des BTC de l'acheteur avant de verrouiller vos VORL.");
  net.esplora.mine(1);
  Json confirmed = step();
  EXPECT_EQ(confirmed["btc"]["confirmed_unspent_sats"], 100400u);
  EXPECT_EQ(confirmed["next_action"], "lock_vorl");
  // Counted from the dust, the earliest to mature: 144 - 11.
  EXPECT_EQ(confirmed["btc"]["refund_in_blocks"], 133u);
  fund(address_of(s), 350, false);  // and more dust after: no later deadline
  Json later = step();
  EXPECT_EQ(later["next_action"], "lock_vorl");
  EXPECT_EQ(later["btc"]["refund_in_blocks"], 133u);
}

// The buyer's swap is done only when a claim paid an output the buyer's own key opens: anyone
// who learnt the secret may claim a lock for themselves.
TEST_F(SwapStatusTest, TheBuyerIsDoneOnlyWhenAClaimPaidItsOwnKey) {
  const auto buyer_kyber = mlkem768::keygen();
  const std::string buyer_vorl = crypto::hex_encode(buyer_kyber.public_key);
  const auto s = swap_of(23);
  fund(address_of(s), 100000);
  auto first = test::plain_output("pq_vorl_first", "00");
  first.lattice_commitment.t_vector = {3, 1, 4, 1};
  auto second = test::plain_output("pq_vorl_second", "00");
  second.lattice_commitment.t_vector = {2, 7, 1, 8};
  Json ledger = Json::array();
  ledger.push_back(test::entry_json(10, 1, test::tx_of({first}, ledger::tx_type::HTLCLock{s.htlc_hash, 144})));
  ledger.push_back(test::entry_json(11, 1, test::tx_of({second}, ledger::tx_type::HTLCLock{s.htlc_hash, 144})));
  ledger.push_back(test::entry_json(12, 1, claim_of(first, s.htlc_secret)));  // paid to a stranger
  serve_ledger(ledger);
  const std::string key = crypto::hex_encode(buyer_kyber.secret_key);
  auto stranger = status({s}, s.buyer_btc_pubkey, buyer_vorl, key);
  ASSERT_TRUE(stranger) << stranger.error();
  EXPECT_EQ((*stranger)[0]["vorl"]["claimed"], false);
  EXPECT_EQ((*stranger)[0]["vorl"]["lock_height"], 11u);
  EXPECT_EQ((*stranger)[0]["next_action"], "claim_vorl");
  ledger.push_back(test::entry_json(
      13, 1, claim_of(second, s.htlc_secret, test::sealed_output(buyer_kyber.public_key, test::amount_plaintext(5)))));
  serve_ledger(ledger);
  auto own = status({s}, s.buyer_btc_pubkey, buyer_vorl, key);
  ASSERT_TRUE(own) << own.error();
  EXPECT_EQ((*own)[0]["vorl"]["claimed"], true);
  EXPECT_EQ((*own)[0]["next_action"], "done");
}

// One refresh reads the list once: balance, history, then the swap status share what was read.
// The next block's refresh asks only what is new, and the status answers as a whole reading.
TEST_F(SwapStatusTest, ARefreshReadsTheListOnceForTheSwapStatusToo) {
  ledger::testing::set_shared_scan_lifetime(ledger::kSharedScanLifetime);
  const auto buyer_kyber = mlkem768::keygen();
  vault::WalletKeys keys;
  keys.vorl_address = crypto::hex_encode(buyer_kyber.public_key);
  keys.kyber_secret_hex = crypto::hex_encode(buyer_kyber.secret_key);
  const auto s = swap_of(24);
  fund(address_of(s), 100000);
  auto lock = test::plain_output("pq_vorl_lock", "00");
  lock.lattice_commitment.t_vector = {5, 5, 5, 5};
  std::vector<Json> chain{
      test::entry_json(5, 1, test::tx_of({test::sealed_output(buyer_kyber.public_key, test::amount_plaintext(7))})),
      test::entry_json(10, 1, test::tx_of({lock}, ledger::tx_type::HTLCLock{s.htlc_hash, 144}))};
  const auto list_from = [&chain](std::uint64_t from) {
    Json out = Json::array();
    for (const Json& e : chain)
      if (e["height"].get<std::uint64_t>() >= from) out.push_back(e);
    return out.dump();
  };
  node.set_handler("GET", "/all_transactions",
                   [&](const fake::ReceivedRequest&) { return fake::HttpReply::ok(list_from(0)); });
  node.set_handler("GET", "/all_transactions?*", [&](const fake::ReceivedRequest& r) {
    return fake::HttpReply::ok(list_from(std::stoull(r.path.substr(r.path.find('=') + 1))));
  });
  const auto list_paths = [this] { return node.take_paths("/all_transactions"); };
  // The balance reads the list (its requests are kept in `paths`); the other two, nothing.
  std::vector<std::string> paths;
  const auto refresh = [&] {
    EXPECT_EQ(test::run_task(ledger::get_vorl_balance(keys)), Result<double>(7 / 1e9));
    paths = list_paths();
    EXPECT_TRUE(test::run_task(ledger::get_history(keys)).has_value());
    auto r = status({s}, s.buyer_btc_pubkey, keys.vorl_address, keys.kyber_secret_hex);
    EXPECT_TRUE(r) << r.error();
    EXPECT_EQ(list_paths(), std::vector<std::string>{});
    return r ? (*r)[0] : Json();
  };
  const Json locked = refresh();
  EXPECT_EQ(paths, std::vector<std::string>{"/all_transactions"});
  EXPECT_EQ(locked["vorl"]["lock_height"], 10u);
  EXPECT_EQ(locked["next_action"], "claim_vorl");

  // The next block: the buyer's claim.
  ledger::Transaction claim =
      claim_of(lock, s.htlc_secret, test::sealed_output(buyer_kyber.public_key, test::amount_plaintext(0)));
  chain.push_back(test::entry_json(101, 1, claim));
  node.set("GET", "/info", fake::HttpReply::ok(R"({"blocks":101})"));
  const Json claimed = refresh();
  ASSERT_FALSE(paths.empty());
  for (const std::string& p : paths) EXPECT_TRUE(p.starts_with("/all_transactions?from_height=")) << p;
  EXPECT_EQ(claimed["vorl"]["claimed"], true);
  EXPECT_EQ(claimed["next_action"], "done");

  // What a wallet that never read the list answers.
  ledger::forget_shared_scans();
  std::filesystem::remove(home.wallet_dir() / vault::kScanFileName);
  auto whole = status({s}, s.buyer_btc_pubkey, keys.vorl_address, keys.kyber_secret_hex);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(list_paths(), std::vector<std::string>{"/all_transactions"});
  EXPECT_EQ((*whole)[0], claimed);
}

TEST_F(SwapStatusTest, FailuresSayWhatIsUnknown) {
  auto bad = swap_of(5);
  bad.buyer_btc_pubkey = "zz";
  net.esplora.set_down(test::kEsploraPrimaryHost, true);
  net.esplora.set_down(test::kEsploraFallbackHost, true);
  auto r = status({bad, swap_of(6)}, swap_of(6).buyer_btc_pubkey, "");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)[0]["btc"]["error"], "Clé Alice invalide");
  EXPECT_EQ((*r)[1]["btc"]["error"], "❌ Services Bitcoin injoignables.");
  EXPECT_EQ((*r)[1]["next_action"], "none");

  node.set("GET", "/all_transactions", fake::HttpReply::ok("{"));
  auto unreadable = status({swap_of(6)}, "", "");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(), "Erreur JSON");
}

}  // namespace
}  // namespace vorl::swap
