// The claim and the refund of a VORL lock against a ledger served by the fake node, checked
// from the transaction the node received.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "crypto/blake3.h"
#include "ledger/balance.h"
#include "ledger/key_images.h"
#include "ledger/sealing.h"
#include "ledger/transfer_fixture.h"
#include "support/error_text.h"
#include "swap/claim_vorlcoin_swap.h"
#include "swap/refund_vorlcoin_swap.h"
#include "swap/vorl_htlc_spend.h"

namespace {

using namespace vorl;
using fake::HttpReply;

// Hashes the bytes that the hex stands for, not its text, so upper-case and lower-case hex give
// the same hash. The argument must decode, as `value()` is called unchecked; an empty string gives
// the hash of zero bytes.
std::string blake3_hex(std::string_view hex) {
  return crypto::hex_encode(crypto::blake3(crypto::hex_decode(hex).value()));
}

// The cast to unsigned char is needed because `std::toupper` is undefined for negative values,
// which a plain char may hold.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A swap seen from both ends: the seller has locked coins under `hash`, and the buyer knows
// `secret`. The tests spend a lock through `claim` or `refund`, then read back what the node was
// sent. Nothing submitted enters `list` by itself; a test that wants it on the ledger has to
// append it and call `serve` again.
class VorlHtlc : public ::testing::Test {
 protected:
  void SetUp() override {
    secret = crypto::hex_encode(crypto::random_vector(32));
    hash = blake3_hex(secret);
    // The hash a claim computes when its secret does not decode as hex. The table pairs it with
    // "abc" (odd length) and "zz" (not hex digits), and both then spend `empty_lock`.
    empty_hash = blake3_hex("");
    // The node's order: a coin, a lock with no outputs, the first real lock, a second lock with
    // the same hash, an unreadable entry, a lock for the empty secret.
    const auto coin = test::tx_of({ledger::make_stealth_output(seller.kyber_public, 5, ledger::commit(5, {})).value()});
    list.push_back(test::entry_json(3, 1, coin));
    // Carries the right hash but has no output 0 to spend, so the lookup must pass over it and go
    // on to height 5.
    list.push_back(test::entry_json(4, 1, test::tx_of({}, ledger::tx_type::HTLCLock{hash, 144})));
    // Kept in a member because `locked_output` draws a new blinding on each call: the tests need
    // this very output's capsule and commitment to tell which lock was spent.
    first_lock = locked_output();
    // Output 0 is the lock. The second output is also sealed to the seller but is an ordinary
    // coin, which the balance test expects to be counted while the lock is not.
    list.push_back(
        test::entry_json(5, 1, test::tx_of({first_lock, locked_output()}, ledger::tx_type::HTLCLock{hash, 144})));
    list.push_back(test::entry_json(6, 1, test::tx_of({locked_output()}, ledger::tx_type::HTLCLock{hash, 144})));
    Json broken = test::entry_json(7, 1, test::tx_of({locked_output()}, ledger::tx_type::HTLCLock{hash, 144}));
    // Without its fee the entry cannot be read as a transaction. It goes to the front of the list
    // under the same hash, so a reader that stopped at it would find no lock, and one that
    // accepted it would spend the wrong output instead of `first_lock`.
    broken["transaction"].erase("fee");
    list.insert(list.begin(), broken);
    empty_lock = locked_output();
    list.push_back(test::entry_json(8, 1, test::tx_of({empty_lock}, ledger::tx_type::HTLCLock{empty_hash, 144})));
    serve();
  }
  // The reply is a copy of `list` as it stands now; entries appended later stay unseen until this
  // is called again.
  void serve() { env.node.set("GET", "/all_transactions", HttpReply::ok(list.dump())); }

  // The seller's locked coins, sealed to the seller as the transfer does.
  ledger::TransactionOutput locked_output() const {
    // 2 VORL plus the 1000 flames of the network fee, so that spending 2.000001 leaves a round
    // 2'000'000'000 flames.
    return ledger::make_stealth_output(seller.kyber_public, 2'000'001'000,
                                       ledger::commit(2'000'001'000, ledger::random_blinding()))
        .value();
  }

  // `address` is null for the usual case, the buyer's own key; the failure cases pass a malformed
  // one.
  Result<std::string> claim(const std::string& s, const std::string& h, double amount,
                            const std::string* address = nullptr) {
    return test::run_task(swap::claim_vorlcoin_swap(s, h, address ? *address : buyer.kyber_public, amount));
  }
  // Pays the seller unless told otherwise. It gives no secret key, so here the lock is found by
  // its hash alone; the VorlHtlcDecoy tests pass the key to have it picked by ownership.
  Result<std::string> refund(const std::string& h, double amount, const std::string* address = nullptr) {
    return test::run_task(swap::refund_vorlcoin_swap(h, address ? *address : seller.kyber_public, amount));
  }

  // Gives the test its own home, which lets the table check that neither command creates a wallet
  // folder.
  test::TempHome home;
  test::NodeOverTor env;
  test::Wallet seller, buyer;
  Json list = Json::array();
  std::string secret, hash, empty_hash;
  ledger::TransactionOutput first_lock, empty_lock;
};

const std::string kClaimed =
    "🎉 ATOMIC SWAP RÉUSSI ! Le secret a débloqué les fonds (Frais réseau payés : 1000 Flames).";
const std::string kRefunded = "🔙 DEMANDE DE REMBOURSEMENT ENVOYÉE ! (Frais réseau payés : 1000 Flames).";

// The amounts are in VORL and the expected values in flames, less the fee: 1.000000007 is
// 1'000'000'007 flames, which leaves 999'999'006. The smallest that passes is 0.000001001, or 1001
// flames, which leaves 1; 0.000001 is the fee itself and is refused.
TEST_F(VorlHtlc, ClaimAndRefundTable) {
  struct Case {
    const char* name;
    bool is_claim;
    std::string secret_arg, hash_arg;
    double amount;
    std::string want;                 // the command's text
    std::uint64_t value = 0;          // flames of the output, when submitted
    std::string key_image_text = {};  // what the key image hashes, when submitted
    // Also decides which checks run: null means the command must fail with `want` and submit
    // nothing.
    const ledger::TransactionOutput* lock = nullptr;
  };
  // The secret is checked by its decoded bytes, so this spelling is accepted, yet the transaction
  // and the key image keep the text as typed. The hash is compared as text, so its upper-case form
  // matches nothing.
  const std::string up = upper(secret);
  const Case cases[] = {
      {"claim", true, secret, hash, 2.000001, kClaimed, 2'000'000'000,
       "CLAIM_" + secret + "_" + first_lock.kyber_capsule, &first_lock},
      {"upper-case secret", true, up, hash, 2.000001, kClaimed, 2'000'000'000,
       "CLAIM_" + up + "_" + first_lock.kyber_capsule, &first_lock},
      {"upper-case hash", true, secret, upper(hash), 2, "❌ Le secret révélé par le DEX est un faux !"},
      {"odd secret hashes the empty string", true, "abc", empty_hash, 1, kClaimed, 999'999'000,
       "CLAIM_abc_" + empty_lock.kyber_capsule, &empty_lock},
      {"non-hex secret hashes the empty string", true, "zz", empty_hash, 1, kClaimed, 999'999'000,
       "CLAIM_zz_" + empty_lock.kyber_capsule, &empty_lock},
      {"odd secret against the real hash", true, "abc", hash, 1, "❌ Le secret révélé par le DEX est un faux !"},
      {"fee not covered", true, secret, hash, 0.000001, "❌ Montant bloqué trop faible pour payer les frais réseau."},
      {"one flame", true, secret, hash, 0.000001001, kClaimed, 1, "CLAIM_" + secret + "_" + first_lock.kyber_capsule,
       &first_lock},
      {"float figure", true, secret, hash, 1.000000007, kClaimed, 999'999'006,
       "CLAIM_" + secret + "_" + first_lock.kyber_capsule, &first_lock},
      {"refund", false, "", hash, 2.000001, kRefunded, 2'000'000'000, "REFUND_" + hash + "_" + first_lock.kyber_capsule,
       &first_lock},
      {"refund fee not covered", false, "", hash, 0.000001, "Montant trop faible pour payer les frais."},
      {"refund one flame", false, "", hash, 0.000001001, kRefunded, 1,
       "REFUND_" + hash + "_" + first_lock.kyber_capsule, &first_lock},
      {"refund upper-case hash finds no lock", false, "", upper(hash), 1,
       "Impossible de trouver les fonds verrouillés !"},
      {"refund negative amount", false, "", hash, -3, "Montant trop faible pour payer les frais."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The node keeps the requests of earlier cases, and the checks below count what this case
    // alone submitted.
    env.node.clear_requests();
    const auto r = c.is_claim ? claim(c.secret_arg, c.hash_arg, c.amount) : refund(c.hash_arg, c.amount);
    const auto sent = test::submitted(env.node);
    if (c.lock == nullptr) {
      EXPECT_EQ(r, Result<std::string>(fail(c.want)));
      EXPECT_TRUE(sent.empty());
      continue;
    }
    EXPECT_EQ(r, Result<std::string>(c.want));
    // Stops the test before `sent[0]` is read from an empty list.
    ASSERT_EQ(sent.size(), 1u);
    const ledger::Transaction& tx = sent[0];
    if (c.is_claim) EXPECT_EQ(tx.tx_type, ledger::TransactionType(ledger::tx_type::HTLCClaim{c.secret_arg}));
    else EXPECT_EQ(tx.tx_type, ledger::TransactionType(ledger::tx_type::HTLCRefund{c.hash_arg}));
    EXPECT_EQ(tx.fee, 1000u);
    // A swap spend puts the hash in this field, for a claim as for a refund.
    EXPECT_EQ(tx.dilithium_signature, c.hash_arg);
    ASSERT_EQ(tx.inputs.size(), 1u);
    const auto& in = tx.inputs[0];
    // No ring is built: the input points to its lock by the commitment, and the key image is the
    // one part of the ring signature that is filled in.
    EXPECT_TRUE(in.pq_ring_inputs.empty());
    EXPECT_EQ(in.pq_ring_signature.key_image, crypto::hex_encode(crypto::blake3(c.key_image_text)));
    EXPECT_EQ(in.pq_ring_signature.c0, "");
    EXPECT_TRUE(in.pq_ring_signature.z_responses.empty());
    EXPECT_TRUE(in.pq_ring_signature.p_keys.empty());
    EXPECT_EQ(in.commitment, c.lock->lattice_commitment);
    EXPECT_EQ(in.source_height, 0u);
    ASSERT_EQ(tx.outputs.size(), 1u);
    // Opening the output with the receiver's own secret key proves both who is paid and how much.
    const test::Wallet& receiver = c.is_claim ? buyer : seller;
    EXPECT_EQ(receiver.open(tx.outputs[0]), c.value);
    EXPECT_EQ(tx.outputs[0].lattice_commitment.t_vector.size(), 4u);
    EXPECT_NE(tx.outputs[0].lattice_commitment.a_matrix_seed, (std::array<std::uint8_t, 32>{}));
    // The raw body is the compact form of what was read back.
    EXPECT_EQ(env.node.requests_for("/send_tx")[0].body, ledger::write_transaction(tx).value());
  }
  // Nothing was written locally, not even the wallet folder.
  EXPECT_FALSE(std::filesystem::exists(home.wallet_dir()));
}

// The image is made from the kind, the secret or hash, and the lock's capsule, with nothing random
// in it. The served list does not change between the calls, so all three spend `first_lock`: two
// claims give one image, while the refund's prefix and hash give another.
TEST_F(VorlHtlc, KeyImagesRepeatPerKindAndDifferBetweenKinds) {
  ASSERT_EQ(claim(secret, hash, 1), kClaimed);
  ASSERT_EQ(claim(secret, hash, 1), kClaimed);
  ASSERT_EQ(refund(hash, 1), kRefunded);
  const auto sent = test::submitted(env.node);
  ASSERT_EQ(sent.size(), 3u);
  const auto image = [&](std::size_t i) { return sent[i].inputs.at(0).pq_ring_signature.key_image; };
  EXPECT_EQ(image(0), image(1));
  EXPECT_NE(image(0), image(2));
}

TEST_F(VorlHtlc, FailuresSubmitNothing) {
  // Even in length, so it is refused for its characters; `short_key` is valid hex and gets past
  // the decoding, but is only two bytes long.
  const std::string not_hex = "xyz1";
  const std::string short_key = "abcd";
  struct Case {
    const char* name;
    // Changes what the node answers, after the good list has been put back; most cases leave it
    // alone.
    std::function<void()> arrange;
    std::function<Result<std::string>()> act;
    std::string want;  // the whole error text, or its start when it ends with "…"
  };
  const Case cases[] = {
      {"claim, address not hex", [] {}, [&] { return claim(secret, hash, 1, &not_hex); }, "Adresse invalide"},
      {"claim, address too short", [] {}, [&] { return claim(secret, hash, 1, &short_key); }, "Clé Kyber corrompue"},
      {"refund, address not hex", [] {}, [&] { return refund(hash, 1, &not_hex); }, "Adresse invalide"},
      {"refund, address too short", [] {}, [&] { return refund(hash, 1, &short_key); }, "Clé Kyber corrompue"},
      {"claim, no lock yet", [] {},
       [&] {
         // A new secret with its own matching hash passes the secret check, so the missing lock is
         // what stops the claim.
         const std::string other = crypto::hex_encode(crypto::random_vector(32));
         return claim(other, blake3_hex(other), 1);
       },
       "⏳ Le vendeur n'a pas encore verrouillé ses VORL !"},
      {"refund, no lock", [] {}, [&] { return refund("00", 1); }, "Impossible de trouver les fonds verrouillés !"},
      {"list not an array", [&] { env.node.set("GET", "/all_transactions", HttpReply::ok("{\"a\":1}")); },
       [&] { return claim(secret, hash, 1); }, "Erreur JSON"},
      {"list not JSON", [&] { env.node.set("GET", "/all_transactions", HttpReply::ok("[{")); },
       [&] { return refund(hash, 1); }, "Erreur JSON"},
      {"list unreachable", [&] { env.node.set("GET", "/all_transactions", HttpReply::status(500, "Oops")); },
       [&] { return refund(hash, 1); }, "Erreur HTTP: HTTP/1.1 500 Oops…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comes before `arrange`, since an earlier case may have replaced the list with a broken
    // reply.
    serve();
    env.node.clear_requests();
    c.arrange();
    const auto r = c.act();
    ASSERT_FALSE(r.has_value()) << *r;
    // The ellipsis takes three bytes in UTF-8, hence the 3 cut from the end before comparing.
    if (c.want.ends_with("…"))
      EXPECT_TRUE(r.error().text().starts_with(c.want.substr(0, c.want.size() - 3))) << r.error().text();
    else EXPECT_EQ(r.error(), c.want);
    EXPECT_TRUE(env.node.requests_for("/send_tx").empty());
  }
  // A refused submission is the node's text, unchanged.
  serve();
  // The list is good again here, so the claim gets as far as submitting and fails on the node's
  // answer.
  env.node.set("POST", "/send_tx", HttpReply::status(409, "Conflict", "lock spent"));
  const auto refused = claim(secret, hash, 1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().text().starts_with("Erreur HTTP: HTTP/1.1 409 Conflict")) << refused.error().text();
}

TEST_F(VorlHtlc, TheBuyersWalletCountsTheClaimedCoinsOnceListed) {
  vault::WalletKeys keys;
  keys.vorl_address = buyer.kyber_public;
  keys.kyber_secret_hex = buyer.kyber_secret;
  ASSERT_EQ(test::run_task(ledger::get_vorl_balance(keys)), Result<double>(0.0));
  // 2'500'000'000 flames less the fee of 1000 is 2'499'999'000, the 2.499999 expected below once
  // the claim is listed.
  ASSERT_EQ(claim(secret, hash, 2.5), kClaimed);
  const auto tx = test::submitted(env.node).at(0);
  // Stands for the block that includes the claim: the very transaction the node received is put on
  // the ledger.
  list.push_back(test::entry_json(9, 1, tx));
  serve();
  EXPECT_EQ(test::run_task(ledger::get_vorl_balance(keys)), Result<double>(2.499999));
  // The seller's wallet does not count it (nor its lock, output 0 of an HTLCLock).
  keys.vorl_address = seller.kyber_public;
  // Address and secret key must change together, as they are two halves of one key pair.
  keys.kyber_secret_hex = seller.kyber_secret;
  const auto seller_balance = test::run_task(ledger::get_vorl_balance(keys));
  ASSERT_TRUE(seller_balance.has_value());
  EXPECT_EQ(*seller_balance, 2'000'001'005 / 1e9);  // the second output of the first real lock, and the coin
}

}  // namespace

// Anyone may lock coins under a swap's public hash before the seller, with a timeout that never
// ends. The seller's refund takes its own lock (the one its key opens); a claim takes the first
// lock not yet spent, so a decoy already claimed does not stand in the buyer's way either.
class VorlHtlcDecoy : public ::testing::Test {
 protected:
  void SetUp() override {
    secret = crypto::hex_encode(crypto::random_vector(32));
    hash = blake3_hex(secret);
    decoy = ledger::make_stealth_output(stranger.kyber_public, 1, ledger::commit(1, ledger::random_blinding())).value();
    own = ledger::make_stealth_output(seller.kyber_public, 2'000'001'000,
                                      ledger::commit(2'000'001'000, ledger::random_blinding()))
              .value();
    // Listed ahead of the seller's lock, so a choice by order alone would take it. Half the
    // maximum still leaves room to add the block height without wrapping round.
    list.push_back(test::entry_json(5, 1, test::tx_of({decoy}, ledger::tx_type::HTLCLock{hash, UINT64_MAX / 2})));
    list.push_back(test::entry_json(6, 1, test::tx_of({own}, ledger::tx_type::HTLCLock{hash, 144})));
    serve();
  }
  void serve() { env.node.set("GET", "/all_transactions", HttpReply::ok(list.dump())); }
  // The spend the node received last: the commitment of its one input names the lock it spends.
  [[nodiscard]] ledger::LWECommitment spent_commitment() const {
    const auto sent = test::submitted(env.node);
    return sent.empty() || sent.back().inputs.empty() ? ledger::LWECommitment{} : sent.back().inputs[0].commitment;
  }

  test::TempHome home;
  test::NodeOverTor env;
  test::Wallet seller, buyer, stranger;
  Json list = Json::array();
  std::string secret, hash;
  ledger::TransactionOutput decoy, own;
};

TEST_F(VorlHtlcDecoy, TheSellersRefundTakesItsOwnLock) {
  // The last argument is what sets the two locks apart: the seller's key opens `own` but not
  // `decoy`, though both carry the same hash and the decoy comes first.
  auto r = test::run_task(swap::refund_vorlcoin_swap(hash, seller.kyber_public, 2.000001, seller.kyber_secret));
  ASSERT_EQ(r, Result<std::string>(kRefunded));
  EXPECT_EQ(spent_commitment(), own.lattice_commitment);

  // Once its own lock is refunded there is nothing of its own left to refund: the decoy is not taken.
  ledger::Transaction done = test::tx_of({test::plain_output("pq_vorl_back", "00")}, ledger::tx_type::HTLCRefund{hash});
  ledger::TransactionInput in;
  in.commitment = own.lattice_commitment;
  in.pq_ring_signature.key_image = ledger::htlc_spend_key_image("REFUND_", hash, own.kyber_capsule);
  done.inputs.push_back(in);
  list.push_back(test::entry_json(7, 1, done));
  serve();
  // Otherwise the first refund would still be among the submissions, and the check that nothing
  // was sent would fail.
  env.node.clear_requests();
  auto again = test::run_task(swap::refund_vorlcoin_swap(hash, seller.kyber_public, 2.000001, seller.kyber_secret));
  EXPECT_EQ(again, Result<std::string>(fail("Impossible de trouver les fonds verrouillés !")));
  EXPECT_TRUE(test::submitted(env.node).empty());

  // The seller's lock is already spent in this list, so getting the key's error rather than the
  // missing-lock one shows that the key is checked first.
  auto bad_key = test::run_task(swap::refund_vorlcoin_swap(hash, seller.kyber_public, 2.000001, "abcd"));
  EXPECT_EQ(bad_key, Result<std::string>(fail("❌ Clé secrète Kyber du portefeuille invalide")));
}

TEST_F(VorlHtlcDecoy, AClaimSkipsALockAlreadySpent) {
  // The decoy claimed by whoever knew the secret, recognised by its key image alone.
  ledger::Transaction claimed =
      test::tx_of({test::plain_output("pq_vorl_x", "00")}, ledger::tx_type::HTLCClaim{secret});
  ledger::TransactionInput in;
  // Built from the decoy's capsule, so it marks that lock alone as spent. The input's commitment
  // is left at its default and cannot help the match.
  in.pq_ring_signature.key_image = ledger::htlc_spend_key_image("CLAIM_", secret, decoy.kyber_capsule);
  claimed.inputs.push_back(in);
  list.push_back(test::entry_json(7, 1, claimed));
  serve();
  auto r = test::run_task(swap::claim_vorlcoin_swap(secret, hash, buyer.kyber_public, 2.000001));
  ASSERT_EQ(r, Result<std::string>(kClaimed));
  EXPECT_EQ(spent_commitment(), own.lattice_commitment);
}

namespace {

// Right after a refresh (the wallet's balance) a claim or a refund reads the locks from what the
// refresh read, with no download of the list.
TEST_F(VorlHtlcDecoy, AClaimOrARefundAfterTheRefreshDownloadsNothing) {
  // Counts full and `from_height` downloads alike, then clears the node's record so that the next
  // call starts from zero. That also drops the submissions, so `spent_commitment` has to be read
  // before this is called.
  const auto list_requests = [this] {
    std::size_t n = 0;
    for (const auto& r : env.node.requests())
      if (r.path.starts_with("/all_transactions")) ++n;
    env.node.clear_requests();
    return n;
  };
  vault::WalletKeys keys;
  keys.vorl_address = buyer.kyber_public;
  keys.kyber_secret_hex = buyer.kyber_secret;
  ASSERT_TRUE(test::run_task(ledger::get_vorl_balance(keys)).has_value());
  EXPECT_EQ(list_requests(), 1u);
  ASSERT_EQ(test::run_task(swap::claim_vorlcoin_swap(secret, hash, buyer.kyber_public, 2.000001)), kClaimed);
  EXPECT_EQ(spent_commitment(), decoy.lattice_commitment);  // the first lock not yet spent
  EXPECT_EQ(list_requests(), 0u);

  // Another wallet's balance is read from the node again, hence one more download; the refund that
  // follows then needs none.
  keys.vorl_address = seller.kyber_public;
  keys.kyber_secret_hex = seller.kyber_secret;
  ASSERT_TRUE(test::run_task(ledger::get_vorl_balance(keys)).has_value());
  EXPECT_EQ(list_requests(), 1u);
  auto r = test::run_task(swap::refund_vorlcoin_swap(hash, seller.kyber_public, 2.000001, seller.kyber_secret));
  ASSERT_EQ(r, Result<std::string>(kRefunded));
  EXPECT_EQ(spent_commitment(), own.lattice_commitment);
  EXPECT_EQ(list_requests(), 0u);
}

}  // namespace
