// The development node's checks of "/send_tx": one good transfer of a mature coinbase, then the
// same transfer with one thing wrong at a time, each refused with its reason and nothing changed;
// double spends through a second key image; swap locks claimed and refunded.
#include "devnet/validate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "crypto/blake3.h"
#include "crypto/hex.h"
#include "devnet/chain.h"
#include "devnet/spends.h"
#include "ledger/canonical_text.h"
#include "ledger/commitment.h"
#include "ledger/stealth.h"
#include "ledger/transfer_signature.h"
#include "support/error_text.h"

namespace {

using namespace vorl;
using namespace vorl::test;

// Each test starts on a chain of four blocks: the first pays alice, and the three after it age her
// reward past the wait that YoungCoinbaseWaitsThreeBlocks measures, so coin can be spent at once.
class DevnetValidate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(chain.mine(1, alice().address));
    ASSERT_TRUE(chain.mine(3, ""));
    // This relies on the oldest output being listed first. The address assertion below stops the
    // test if the listing order ever changes.
    coin = outputs_of(chain).front();
    ASSERT_EQ(coin.output.stealth_address, "COINBASE_" + alice().address);
  }

  devnet::Chain chain;
  Coin coin;
  // This is the whole value of coin, which spend needs beside the coin because the output carries
  // only a commitment to it.
  static constexpr std::uint64_t kReward = devnet::kBlockReward;
};

// Every flaw is applied to a fresh copy of one good transfer, so flaws never add up. The good
// transfer is accepted at the end, which shows that each refusal came from its flaw and that none
// of them used up the coin.
TEST_F(DevnetValidate, RefusesEachFlawWithItsReasonAndChangesNothing) {
  const ledger::Transaction good = spend(alice(), {coin}, kReward, bob().address, 7'000'000'000);

  // The reason is a fragment looked up in the error text, so rewording a message of the validator
  // means changing it here too. The name only labels a failure.
  struct Case {
    const char* name;
    std::function<void(ledger::Transaction&)> spoil;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"fee", [](ledger::Transaction& t) { t.fee = 999; }, "frais"},
      {"no input", [](ledger::Transaction& t) { t.inputs.clear(); }, "ne dépense aucune pièce"},
      {"no output", [](ledger::Transaction& t) { t.outputs.clear(); }, "aucune sortie"},
      {"outputs changed after signing", [](ledger::Transaction& t) { t.outputs[1].aes_vault += "00"; },
       "signature Dilithium ne porte pas"},
      {"signature not hex", [](ledger::Transaction& t) { t.dilithium_signature = "zz"; }, "pas de l'hexadécimal"},
      {"signature by a key outside the rings",
       [](ledger::Transaction& t) {
         // Bob signs the right text for these outputs, so the refusal has to come from his key
         // being absent from the rings and not from a signature over other content.
         const std::string m = ledger::canonical_outputs_text(t.outputs) + "1000";
         t.dilithium_signature = *ledger::sign_transfer(m, bob().dilithium_secret());
       },
       "aucune clé des anneaux"},
      {"ring does not close", [](ledger::Transaction& t) { t.inputs[0].pq_ring_signature.z_responses[0][0] ^= 1; },
       "ne revient pas à c0"},
      {"key image malformed", [](ledger::Transaction& t) { t.inputs[0].pq_ring_signature.key_image = "ticket_x"; },
       "mal formée"},
      {"unknown coin", [](ledger::Transaction& t) { t.inputs[0].commitment.t_vector[1] ^= 1; },
       "aucune sortie de la chaîne"},
      {"wrong source height", [](ledger::Transaction& t) { t.inputs[0].source_height = 2; }, "annonce la hauteur 2"},
      {"minting a coinbase output",
       [](ledger::Transaction& t) {
         t.outputs[1].stealth_address = "COINBASE_" + alice().address;
         t.outputs[1].aes_vault = "99000000000";
         // Signing again after the outputs change is needed to reach the check under test.
         // Otherwise the transfer would be refused as in "outputs changed after signing".
         resign(t, alice());
       },
       "pas une sortie scellée"},
      {"unbalanced",
       [](ledger::Transaction& t) {
         // Adding one modulo q keeps the value in range (q - 1 becomes 0), so only the balance is
         // broken and the range check of "commitment above q" does not answer first.
         t.outputs[1].lattice_commitment.t_vector[0] = (t.outputs[1].lattice_commitment.t_vector[0] + 1) % ledger::kQ;
         resign(t, alice());
       },
       "ne s'équilibrent pas"},
      {"commitment above q", [](ledger::Transaction& t) { t.outputs[0].lattice_commitment.t_vector[2] = ledger::kQ; },
       "4 valeurs"},
      {"same coin twice",
       [](ledger::Transaction& t) {
         t.inputs.push_back(t.inputs[0]);
         // The copy gets another well-formed key image of 64 hex digits, so the duplicate has to
         // be recognised by the coin itself.
         t.inputs[1].pq_ring_signature.key_image = std::string(64, 'a');
       },
       "déjà dépensée"},
      {"node-only type", [](ledger::Transaction& t) { t.tx_type = ledger::tx_type::Coinbase{}; }, "réservé au nœud"},
      {"lock with a short hash", [](ledger::Transaction& t) { t.tx_type = ledger::tx_type::HTLCLock{"abcd", 144}; },
       "64 chiffres"},
      {"ticket for a past draw",
       [](ledger::Transaction& t) { t.tx_type = ledger::tx_type::HTLCLottery{0, alice().address}; }, "multiple de 10"},
  };
  for (const auto& c : cases) {
    ledger::Transaction tx = good;
    c.spoil(tx);
    auto verdict = chain.submit(tx);
    ASSERT_FALSE(verdict) << c.name;
    EXPECT_NE(verdict.error().text().find(c.reason), std::string::npos) << c.name << ": " << verdict.error().text();
  }
  // None of the refused transactions may have been left waiting for a block.
  EXPECT_EQ(chain.mempool_size(), 0u);

  // The streamed text is evaluated only when the assertion fails, so the second submit does not
  // run after a success.
  ASSERT_TRUE(chain.submit(good)) << chain.submit(good).error();
  EXPECT_EQ(chain.mempool_size(), 1u);
}

// Two separate rules are checked: a key image is used once, which stops the identical transaction,
// and a coin is spent once, which stops a different transaction that carries another image.
TEST_F(DevnetValidate, ACoinIsSpentOnceWhateverItsKeyImage) {
  const ledger::Transaction first = spend(alice(), {coin}, kReward, bob().address, 1'000'000'000);
  ASSERT_TRUE(chain.submit(first));
  auto again = chain.submit(first);
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().text().find("déjà été utilisée"), std::string::npos) << again.error().text();

  // The same coin under another key image (as a ticket's would differ from a transfer's).
  ledger::Transaction other = spend(alice(), {coin}, kReward, bob().address, 2'000'000'000);
  // The new image gets past the check that refused the repeat above, so the expected reason names
  // the coin.
  other.inputs[0].pq_ring_signature.key_image = std::string(64, 'b');
  auto twice = chain.submit(other);
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().text().find("déjà dépensée"), std::string::npos) << twice.error().text();

  // Still refused once the first spend is in a block.
  ASSERT_TRUE(chain.mine(1, ""));
  // The block took the first spend out of the mempool, so this refusal has to rest on what the
  // chain remembers.
  EXPECT_FALSE(chain.submit(other));
}

TEST_F(DevnetValidate, YoungCoinbaseWaitsThreeBlocks) {
  // A chain of its own is needed, because the fixture's coin is already mature.
  devnet::Chain young;
  ASSERT_TRUE(young.mine(1, alice().address));
  ASSERT_TRUE(young.mine(2, ""));
  const Coin c = outputs_of(young).front();
  const ledger::Transaction tx = spend(alice(), {c}, kReward, bob().address, 1'000'000'000);
  auto early = young.submit(tx);
  ASSERT_FALSE(early);
  EXPECT_NE(early.error().text().find("pas encore mûre"), std::string::npos) << early.error().text();
  // The reward is in block 1. At height 3 it is refused, and this block brings the height to 4,
  // three above it, where the same transaction passes.
  ASSERT_TRUE(young.mine(1, ""));
  EXPECT_TRUE(young.submit(tx));
}

TEST_F(DevnetValidate, SwapLockIsClaimedOrRefundedOnce) {
  std::array<std::uint8_t, 32> secret{};
  secret.fill(0x5a);
  const std::string secret_hex = crypto::hex_encode(secret);
  // The lock is made from the hash of the 32 raw bytes, not of their hex text.
  const std::string hash = crypto::hex_encode(crypto::blake3(secret));
  const std::uint64_t locked = 3'000'000'000;
  ASSERT_TRUE(
      chain.submit(spend(alice(), {coin}, kReward, alice().address, locked, ledger::tx_type::HTLCLock{hash, 5})));
  ASSERT_TRUE(chain.mine(1, ""));  // the lock is in block 5
  const auto all = outputs_of(chain);
  // Taking the next to last entry relies on exactly one output being listed after the lock's own.
  const Coin lock_out = all[all.size() - 2];

  // Builds a claim or a refund by hand, since spend makes ordinary transfers. Both pay bob the
  // locked amount less the fee and differ only in their type and in the text behind the key image.
  const auto take = [&](ledger::TransactionType type, std::string image_text) {
    ledger::Transaction tx;
    tx.tx_type = std::move(type);
    tx.fee = ledger::kFee;
    tx.outputs.push_back(*ledger::make_stealth_output(
        bob().address, locked - ledger::kFee, ledger::commit(locked - ledger::kFee, ledger::random_blinding())));
    ledger::PQLatticeRingSignature sig;
    // The key image is hashed from the text and the lock output's capsule, which ties it to this
    // one lock.
    sig.key_image = crypto::hex_encode(crypto::blake3(image_text + "_" + lock_out.output.kyber_capsule));
    tx.inputs.push_back(ledger::TransactionInput{{}, sig, lock_out.output.lattice_commitment, 0});
    // The signature field carries the lock's hash here instead of a signature.
    tx.dilithium_signature = hash;
    return tx;
  };
  const ledger::Transaction claim = take(ledger::tx_type::HTLCClaim{secret_hex}, "CLAIM_" + secret_hex);
  const ledger::Transaction refund = take(ledger::tx_type::HTLCRefund{hash}, "REFUND_" + hash);
  // This secret has the right length and form, so only its hash can give it away.
  ledger::Transaction forged = take(ledger::tx_type::HTLCClaim{std::string(64, '1')}, "CLAIM_1");

  auto wrong = chain.submit(forged);
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().text().find("ne correspond pas"), std::string::npos) << wrong.error().text();
  auto early = chain.submit(refund);
  ASSERT_FALSE(early);
  EXPECT_NE(early.error().text().find("à partir du bloc 10"), std::string::npos) << early.error().text();
  // A transfer may not take the lock's output.
  Coin as_coin = lock_out;
  auto stolen = chain.submit(spend(alice(), {as_coin}, locked, bob().address, 1'000'000));
  ASSERT_FALSE(stolen);
  EXPECT_NE(stolen.error().text().find("verrou HTLC ne se dépense"), std::string::npos) << stolen.error().text();

  // The lock is in block 5 with a delay of 5, so refunds open at 5 + 5 = 10.
  ASSERT_TRUE(chain.mine(5, ""));  // height 10: refunds are due
  ASSERT_TRUE(chain.submit(refund)) << chain.submit(refund).error();
  // The claim has the right secret, but the refund waiting in the mempool has already taken the
  // output. No block is needed for that.
  auto late_claim = chain.submit(claim);
  ASSERT_FALSE(late_claim);
  EXPECT_NE(late_claim.error().text().find("déjà dépensée"), std::string::npos) << late_claim.error().text();
}

}  // namespace
