// The buyer's refund of a swap contract against the Esplora stand-in, which checks relative
// locks as a node does: BIP-68 against the spent output's confirmations, CSV in the script.
#include <gtest/gtest.h>

#include "bitcoin/address.h"
#include "bitcoin/sighash.h"
#include "bitcoin/wallet_key.h"
#include "btc/btc_fixture.h"
#include "fakes/witness_check.h"
#include "support/error_text.h"
#include "swap/btc_htlc.h"
#include "swap/refund_btc_swap.h"

namespace vorl::swap {
namespace {

constexpr const char* kSecret = "5e3c7a1f00c0ffee5e3c7a1f00c0ffee5e3c7a1f00c0ffee5e3c7a1f00c0ffee";

class BtcRefundTest : public btc::BtcTest {
 protected:
  // The buyer is the fixture's wallet (its key at m/84'/1'/0'/0/0); the seller another seed.
  std::string seller_seed = btc::seed_hex(43);
  std::string buyer_pub = crypto::hex_encode(keys.address(btc::Chain::Receive, 0)->public_key);
  std::string seller_pub = crypto::hex_encode(keys_of(seller_seed).address(btc::Chain::Receive, 0)->public_key);

  [[nodiscard]] std::string contract(std::uint32_t locktime = 144) const {
    return create_btc_htlc(buyer_pub, seller_pub, kSecret, locktime).value();
  }
  [[nodiscard]] Result<std::string> refund(const std::string& address, const std::string& with_seed) {
    return test::run_task(refund_btc_swap({with_seed, address, kSecret, buyer_pub, seller_pub}));
  }
  [[nodiscard]] Result<std::string> refund(const std::string& address) { return refund(address, seed); }
  // The contract output funded by `funding_txid` (display form).
  [[nodiscard]] bitcoin::OutPoint contract_output(const std::string& funding_txid, const std::string& htlc) const {
    const auto tx = net.esplora.transaction(funding_txid).value();
    const auto script = bitcoin::script_pubkey_of(htlc).value();
    for (std::uint32_t v = 0; v < tx.outputs.size(); ++v) {
      if (tx.outputs[v].script_pubkey == script) return {bitcoin::parse_txid_hex(funding_txid).value(), v};
    }
    ADD_FAILURE() << "no contract output";
    return {};
  }
  std::string fund_contract(const std::string& htlc, std::uint64_t sats, bool confirm = true) {
    auto r = net.esplora.fund(htlc, sats, confirm);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r.value_or("");
  }
};

TEST(RefundWaitText, SingularAndPlural) {
  EXPECT_EQ(refund_wait_text(1), "Remboursement possible dans 1 bloc (environ 0 h 10 min).");
  EXPECT_EQ(refund_wait_text(37), "Remboursement possible dans 37 blocs (environ 6 h 10 min).");
  EXPECT_EQ(refund_wait_text(144), "Remboursement possible dans 144 blocs (environ 24 h 00 min).");
}

// No wait is no wait text: a caller with 0 blocks left has a refund to make.
TEST(RefundWaitTextDeathTest, TakesAtLeastOneBlock) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#ifdef NDEBUG
  EXPECT_EQ(swap::refund_wait_text(0), "Remboursement possible dans 0 blocs (environ 0 h 00 min).");
#else
  EXPECT_DEATH((void)swap::refund_wait_text(0), "check `blocks >= 1' failed");
#endif
}

// A refund built by hand, outside the command, so that the stand-in's own checks are what is
// tested: it refuses what a node refuses.
TEST_F(BtcRefundTest, StandInChecksRelativeLocks) {
  const std::string htlc = contract();
  const std::string funding = fund_contract(htlc, 100000);  // 1 confirmation
  net.esplora.mine(142);                                    // 143
  const auto built = htlc_contract_from_hex(buyer_pub, seller_pub, kSecret, 144).value();
  auto seed_bytes = crypto::hex_decode(seed).value();
  const auto key = bitcoin::wallet_key_from_seed(seed_bytes).value();
  const auto payout = bitcoin::script_pubkey_of(receive(0)).value();
  const auto point = contract_output(funding, htlc);
  auto by_hand = [&](std::int32_t version, std::uint32_t sequence) {
    bitcoin::Transaction tx;
    tx.version = version;
    tx.inputs.push_back({point, {}, sequence, {}});
    tx.outputs.push_back({100000 - 1000, payout});
    auto digest = bitcoin::bip143_sighash(tx, 0, built.script, 100000, bitcoin::SIGHASH_ALL).value();
    auto sig = bitcoin::sign_der(std::span(key.secret.data(), key.secret.size()), digest).value();
    sig.push_back(bitcoin::SIGHASH_ALL);
    tx.inputs[0].witness = {sig, {}, built.script};
    return net.esplora.submit(crypto::hex_encode(bitcoin::serialize(tx)));
  };
  struct Case {
    std::int32_t version;
    std::uint32_t sequence;
    const char* refusal;
  };
  const Case at_143[] = {
      {2, 144, "non-BIP68-final"},                    // the lock is not over
      {2, 143, "Locktime requirement not satisfied"},  // BIP-68 passes; the script's CSV does not
      {1, 144, "Locktime requirement not satisfied"},  // relative locks need version 2
      {2, fake::kSequenceLockDisable | 144, "Locktime requirement not satisfied"},
      {2, fake::kSequenceLockTypeTime | 1, "non-BIP68-final"},
  };
  for (const auto& c : at_143) {
    auto r = by_hand(c.version, c.sequence);
    ASSERT_FALSE(r) << c.version << " " << c.sequence;
    EXPECT_NE(r.error().text().find(c.refusal), std::string::npos) << r.error().text();
  }
  net.esplora.mine(1);  // 144 confirmations
  auto short_sequence = by_hand(2, 143);
  ASSERT_FALSE(short_sequence);
  EXPECT_NE(short_sequence.error().text().find("Locktime requirement not satisfied"), std::string::npos);
  auto accepted = by_hand(2, 144);
  EXPECT_TRUE(accepted) << accepted.error();
}

TEST_F(BtcRefundTest, WaitsForTheLockThenRefunds) {
  const std::string htlc = contract();
  fund_contract(htlc, 100000);
  net.esplora.mine(142);  // 143 confirmations
  auto early = refund(htlc);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), "Remboursement possible dans 1 bloc (environ 0 h 10 min).");
  EXPECT_TRUE(net.esplora.broadcasts().empty());

  net.esplora.mine(1);  // 144
  auto r = refund(htlc);
  ASSERT_TRUE(r) << r.error();
  const auto sent = net.esplora.broadcasts();  // accepted by the stand-in, locks and witness checked
  ASSERT_EQ(sent.size(), 1u);
  const auto& tx = sent[0];
  EXPECT_EQ(tx.version, 2);
  ASSERT_EQ(tx.inputs.size(), 1u);
  EXPECT_EQ(tx.inputs[0].sequence, 144u);
  ASSERT_EQ(tx.outputs.size(), 1u);
  EXPECT_EQ(tx.outputs[0].script_pubkey, keys.address(btc::Chain::Receive, 0)->script_pubkey);
  EXPECT_EQ(100000 - tx.outputs[0].value, 2 * bitcoin::vsize(tx));  // exactly 2 sat/vB
  EXPECT_EQ(*r, "BTC remboursés. Tx diffusée : " + bitcoin::txid_hex(bitcoin::txid(tx)) + "\nVous avez récupéré " +
                    std::to_string(tx.outputs[0].value) + " sats.");
}

// Anyone can pay the contract: a later payment must not postpone the refund of the buyer's
// coins. The outputs that have matured are refunded together, the text says when the others will.
TEST_F(BtcRefundTest, MaturedOutputsRefundedTogetherTheOthersLater) {
  const std::string htlc = contract();
  fund_contract(htlc, 100000, false);
  fund_contract(htlc, 60000, false);
  net.esplora.mine(11);  // both in one block: they mature together
  fund_contract(htlc, 50000);
  fund_contract(htlc, 30000, false);  // unconfirmed: the whole lock is still ahead of it
  // 12, 12, 1 and 0 confirmations: the earliest mature in 132 blocks.
  auto early = refund(htlc);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), "Remboursement possible dans 132 blocs (environ 22 h 00 min).");

  net.esplora.mine(132);  // 144, 144, 133 and 132 confirmations
  auto first = refund(htlc);
  ASSERT_TRUE(first) << first.error();
  auto sent = net.esplora.broadcasts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].inputs.size(), 2u);
  EXPECT_EQ(160000 - sent[0].outputs.at(0).value, 2 * bitcoin::vsize(sent[0]));  // exactly 2 sat/vB
  EXPECT_EQ(*first, "BTC remboursés. Tx diffusée : " + bitcoin::txid_hex(bitcoin::txid(sent[0])) +
                        "\nVous avez récupéré " + std::to_string(sent[0].outputs.at(0).value) +
                        " sats.\nLe contrat garde 80000 sats encore verrouillés : Remboursement possible dans 11 "
                        "blocs (environ 1 h 50 min).");

  // A stranger pays the contract again: the next output's refund is not postponed.
  fund_contract(htlc, 400, false);
  net.esplora.mine(11);  // 144 and 143 for the buyer's last two, 11 for the stranger's
  auto second = refund(htlc);
  ASSERT_TRUE(second) << second.error();
  sent = net.esplora.broadcasts();
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_EQ(sent[1].inputs.size(), 1u);
  EXPECT_EQ(50000 - sent[1].outputs.at(0).value, 2 * bitcoin::vsize(sent[1]));
  EXPECT_TRUE(
      second->ends_with("\nLe contrat garde 30400 sats encore verrouillés : Remboursement possible dans 1 "
                        "bloc (environ 0 h 10 min)."))
      << *second;
}

TEST_F(BtcRefundTest, Refusals) {
  const std::string htlc = contract();
  auto empty = refund(htlc);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "Aucun BTC à rembourser sur ce contrat.");

  fund_contract(htlc, 400);  // above the contract's dust, below fee + the payout's dust
  net.esplora.mine(143);
  net.esplora.clear_requests();
  auto sellers = refund(htlc, seller_seed);
  ASSERT_FALSE(sellers);
  EXPECT_EQ(sellers.error(), "Ce portefeuille n'est pas l'acheteur de ce swap.");
  EXPECT_TRUE(net.esplora.requests().empty());  // refused before asking anything

  auto small = refund(htlc);
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error(), "Montant trop faible pour payer les frais !");

  auto other_lock = refund(contract(145));
  ASSERT_FALSE(other_lock);
  EXPECT_EQ(other_lock.error(), "Erreur critique: Script reconstruit invalide.");

  auto bad_seed = refund(htlc, "0g");
  ASSERT_FALSE(bad_seed);
  EXPECT_EQ(bad_seed.error(), "Erreur Seed");

  net.esplora.set_down(test::kEsploraPrimaryHost, true);
  net.esplora.set_down(test::kEsploraFallbackHost, true);
  auto down = refund(htlc);
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error(),
            "❌ Services Bitcoin injoignables. Le pare-feu Tor a peut-être été bloqué. Réessayez dans 10 secondes !");
  EXPECT_TRUE(net.esplora.broadcasts().empty());
}

}  // namespace
}  // namespace vorl::swap
