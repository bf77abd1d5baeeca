// The Bitcoin side of a swap against the Esplora stand-in: the buyer funds the contract, the
// seller claims it by revealing the secret, and the stand-in checks the witness.
#include <gtest/gtest.h>

#include "btc/btc_fixture.h"
#include "support/error_text.h"
#include "swap/btc_htlc.h"
#include "swap/claim_btc_swap.h"
#include "swap/send_btc_to_htlc.h"

namespace vorl::swap {
namespace {

constexpr const char* kSecret = "5e3c7a1f00c0ffee5e3c7a1f00c0ffee5e3c7a1f00c0ffee5e3c7a1f00c0ffee";

class BtcSwapTest : public btc::BtcTest {
 protected:
  // The seller is the fixture's wallet (its key at m/84'/1'/0'/0/0); the buyer another seed.
  std::string buyer_seed = btc::seed_hex(42);
  std::string buyer_pub = crypto::hex_encode(keys_of(buyer_seed).address(btc::Chain::Receive, 0)->public_key);
  std::string seller_pub = crypto::hex_encode(keys.address(btc::Chain::Receive, 0)->public_key);

  [[nodiscard]] std::string contract(std::uint32_t locktime = 144) const {
    return create_btc_htlc(buyer_pub, seller_pub, kSecret, locktime).value();
  }
  [[nodiscard]] Result<std::string> claim(const std::string& address) {
    return test::run_task(claim_btc_swap({seed, address, kSecret, buyer_pub, seller_pub}));
  }
};

TEST_F(BtcSwapTest, FundThenClaim) {
  fund(keys_of(buyer_seed).address(btc::Chain::Receive, 0)->address, 500000);
  const std::string htlc = contract();
  auto funded = test::run_task(send_btc_to_htlc(buyer_seed, htlc, 0.001));
  ASSERT_TRUE(funded) << funded.error();
  EXPECT_EQ(funded->rfind("✅ Contrat BTC déployé via Tor !\nTXID: ", 0), 0u);
  net.esplora.mine(1);

  auto r = claim(htlc);
  ASSERT_TRUE(r) << r.error();
  const auto sent = net.esplora.broadcasts();
  ASSERT_EQ(sent.size(), 2u);  // the funding and the claim, each accepted with its witness checked
  const auto& tx = sent[1];
  const std::uint64_t fee = 2 * bitcoin::vsize(tx);  // exactly 2 sat/vB of the signed size
  EXPECT_EQ(tx.outputs.at(0).value, 100000 - fee);
  EXPECT_EQ(*r, "🎉 VRAI SWAP RÉUSSI VIA TOR ! Tx diffusée : " + bitcoin::txid_hex(bitcoin::txid(tx)) +
                    "\nVous avez reçu " + std::to_string(100000 - fee) + " sats !");
  EXPECT_EQ(tx.outputs.at(0).script_pubkey, keys.address(btc::Chain::Receive, 0)->script_pubkey);

  // The stand-in refuses the same spend with one signature byte changed.
  auto forged = tx;
  forged.inputs[0].witness[0][10] ^= 1;
  forged.outputs[0].value -= 1;  // a different txid, so it is not refused as known
  auto refused = net.esplora.submit(crypto::hex_encode(bitcoin::serialize(forged)));
  ASSERT_FALSE(refused);
}

// The funding is the wallet's ordinary payment to the contract's address, in the swap's words:
// neither probed nor checked against the balance first.
TEST_F(BtcSwapTest, FundingFailuresInTheSwapsWords) {
  fund(keys_of(buyer_seed).address(btc::Chain::Receive, 0)->address, 200000);
  struct Case {
    std::string address;
    double btc;
    const char* error;
  };
  const Case cases[] = {
      {"tb1qinvalide", 0.001, "Adresse HTLC invalide"},
      {contract(), -1.0, "Erreur TX Builder: Montant sous le seuil de poussière : 0 sat"},
      {contract(), 0.01, "Erreur TX Builder: Fonds insuffisants : 199864 sat disponibles, 1000108 sat nécessaires"},
  };
  for (const auto& c : cases) {
    auto r = test::run_task(send_btc_to_htlc(buyer_seed, c.address, c.btc));
    ASSERT_FALSE(r) << c.address << " " << c.btc;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(net.esplora.broadcasts().empty());
}

TEST_F(BtcSwapTest, ClaimRefusals) {
  const std::string htlc = contract();
  auto empty = claim(htlc);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "❌ Aucun Bitcoin trouvé dans le contrat !");

  auto other_lock = claim(contract(145));
  ASSERT_FALSE(other_lock);
  EXPECT_EQ(other_lock.error(), "Erreur critique: Script reconstruit invalide.");

  fund(htlc, 400);  // less than the fee and an output above the dust threshold
  auto small = claim(htlc);
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error(), "Montant trop faible pour payer les frais !");

  auto bad_seed = test::run_task(claim_btc_swap({"0g", htlc, kSecret, buyer_pub, seller_pub}));
  ASSERT_FALSE(bad_seed);
  EXPECT_EQ(bad_seed.error(), "Erreur Seed");

  net.esplora.set_down(test::kEsploraPrimaryHost, true);
  net.esplora.set_down(test::kEsploraFallbackHost, true);
  auto down = claim(htlc);
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error(),
            "❌ Services Bitcoin injoignables. Le pare-feu Tor a peut-être été bloqué. Réessayez dans 10 secondes !");
}

// Anyone can pay the contract's address: a stranger's dust, listed before and after the
// buyer's coins, is claimed with them in one transaction instead of standing in for them.
TEST_F(BtcSwapTest, EveryOutputIsClaimedInOneTransaction) {
  const std::string htlc = contract();
  fund(htlc, 400);  // dust before the buyer's funding (listed first)
  fund(htlc, 100000);
  fund(htlc, 200000);
  fund(htlc, 350, false);  // and after it, still in the mempool
  auto r = claim(htlc);
  ASSERT_TRUE(r) << r.error();
  const auto sent = net.esplora.broadcasts();
  ASSERT_FALSE(sent.empty());
  const auto& tx = sent.back();
  ASSERT_EQ(tx.inputs.size(), 4u);
  const std::uint64_t total = 400 + 100000 + 200000 + 350;
  ASSERT_EQ(tx.outputs.size(), 1u);
  EXPECT_EQ(tx.outputs[0].value, total - 2 * bitcoin::vsize(tx));
  EXPECT_TRUE(r->ends_with("\nVous avez reçu " + std::to_string(tx.outputs[0].value) + " sats !")) << *r;
  net.esplora.mine(1);
  auto again = claim(htlc);  // nothing is left
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "❌ Aucun Bitcoin trouvé dans le contrat !");
}

// A refusal quoted in the claim's error is cut as the payment's broadcast cuts it: a server's
// long text does not become a screenful of notice.
TEST_F(BtcSwapTest, AClaimsRefusalIsQuotedCut) {
  const std::string htlc = contract();
  fund(htlc, 100000);
  net.esplora.pad_refusals(5000);
  // The buyer's seed signs for a key that is not the seller's: the stand-in refuses the witness.
  auto r = test::run_task(claim_btc_swap({buyer_seed, htlc, kSecret, buyer_pub, seller_pub}));
  ASSERT_FALSE(r);
  const std::string prefix = "Rejeté par Bitcoin : sendrawtransaction RPC error: ";
  EXPECT_TRUE(r.error().text().starts_with(prefix)) << r.error().text().substr(0, 200);
  EXPECT_EQ(r.error().text().size(), std::string("Rejeté par Bitcoin : ").size() + 500);
}

TEST_F(BtcSwapTest, ClaimGoesToTheFallbackThatListed) {
  const std::string htlc = contract();
  fund(htlc, 100000);
  net.esplora.set_down(test::kEsploraPrimaryHost, true);
  net.esplora.clear_requests();
  auto r = claim(htlc);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(net.esplora.requests().back(), std::string("POST ") + test::kEsploraFallbackHost + "/testnet/api/tx");
}

}  // namespace
}  // namespace vorl::swap
