// Coins of ours spent on the ledger by a key image the wallet writes for them, whatever the spent
// file says: balance, history and the scan's flag agree.
#include "ledger/key_images.h"

#include <gtest/gtest.h>

#include "crypto/blake3.h"
#include "crypto/dilithium/dilithium3.h"
#include "ledger/balance.h"
#include "ledger/history.h"
#include "ledger/ledger_scan.h"
#include "sealing.h"

namespace {

using namespace vorl;

ledger::TransactionInput input_with_image(std::string image) {
  ledger::TransactionInput in;
  in.pq_ring_inputs = {"00"};
  in.pq_ring_signature.key_image = std::move(image);
  in.pq_ring_signature.c0 = "00";
  in.pq_ring_signature.z_responses = {{1, 2, 3, 4}};
  in.pq_ring_signature.p_keys = {{1, 2, 3, 4}};
  in.commitment.t_vector = {1, 2, 3, 4};
  in.source_height = 1;
  return in;
}

// The forms the wallet writes, byte for byte as the spending code builds them.
TEST(KeyImages, TheWalletsOwnForms) {
  const std::vector<std::uint8_t> key(dilithium3::kSecretKeyBytes, 0xAB);
  std::string key_hex;
  for (std::size_t i = 0; i < key.size(); ++i) key_hex += "ab";
  EXPECT_EQ(ledger::transfer_key_image(key, "c0ffee"), crypto::hex_encode(crypto::blake3(key_hex + "c0ffee")));
  EXPECT_EQ(ledger::ticket_key_image("c0ffee"), "ticket_c0ffee");
  EXPECT_EQ(ledger::htlc_spend_key_image("CLAIM_", "s3cret", "c0ffee"),
            crypto::hex_encode(crypto::blake3("CLAIM_s3cret_c0ffee")));
}

class SpentOnTheLedger : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto kp = mlkem768::keygen();
    key_.emplace(*mlkem768::ExpandedSecretKey::from_secret_key(std::span(kp.secret_key.data(), kp.secret_key.size())));
    address_ = crypto::hex_encode(kp.public_key);
    dilithium_ = dilithium3::keygen();
    dilithium_hex_ = crypto::hex_encode(std::span(dilithium_.secret_key.data(), dilithium_.secret_key.size()));
    for (std::uint64_t f : {1000, 2000, 4000, 8000, 16000})
      coins_.push_back(test::sealed_output(kp.public_key, test::amount_plaintext(f)));
    locked_ = test::sealed_output(kp.public_key, test::amount_plaintext(32000));
  }

  std::optional<ledger::ScannedLedger> scan(const std::vector<ledger::TransactionInput>& spends,
                                            ledger::TransactionType spend_type) {
    Json list = Json::array();
    list.push_back(test::entry_json(10, 1700000000, test::tx_of(coins_)));
    list.push_back(test::entry_json(11, 1700000060, test::tx_of({locked_}, ledger::tx_type::HTLCLock{"ab", 5})));
    ledger::Transaction spend = test::tx_of({});
    spend.tx_type = std::move(spend_type);
    spend.inputs = spends;
    list.push_back(test::entry_json(12, 1700000120, spend));
    auto scanned = ledger::scan_ledger(list.dump(), *key_, address_, 1);
    if (scanned) ledger::mark_ledger_spends(*scanned, dilithium_hex_);
    return scanned;
  }

  std::optional<mlkem768::ExpandedSecretKey> key_;
  std::string address_;
  dilithium3::KeyPair dilithium_;
  std::string dilithium_hex_;
  std::vector<ledger::TransactionOutput> coins_;
  ledger::TransactionOutput locked_;
};

TEST_F(SpentOnTheLedger, TransferAndTicketImagesSpendOurCoins) {
  const std::span<const std::uint8_t> sk(dilithium_.secret_key.data(), dilithium_.secret_key.size());
  // A transfer of coin 0, a ticket of coin 1; coin 2 only in the spent file; another key's
  // transfer image of coin 3 (not ours to recognise: another wallet's coin image).
  const auto other = dilithium3::keygen();
  const auto scanned =
      scan({input_with_image(ledger::transfer_key_image(sk, coins_[0].kyber_capsule)),
            input_with_image(ledger::ticket_key_image(coins_[1].kyber_capsule)),
            input_with_image(ledger::transfer_key_image(std::span(other.secret_key.data(), other.secret_key.size()),
                                                        coins_[3].kyber_capsule))},
           ledger::tx_type::Standard{});
  ASSERT_TRUE(scanned.has_value());
  ASSERT_EQ(scanned->hits.size(), 6u);
  const ledger::SpentSet file{coins_[2].kyber_capsule};
  EXPECT_EQ(ledger::balance_flames(*scanned, 100, file), 8000u + 16000u);
  const auto items = ledger::history_items(*scanned, 100, file);
  ASSERT_EQ(items.size(), 5u);  // newest first: coins 4, 3, 2, 1, 0 (the lock output is not shown)
  EXPECT_EQ(items[0].status, "Transfert (Disponible)");
  EXPECT_EQ(items[1].status, "Transfert (Disponible)");
  EXPECT_EQ(items[2].status, "Transfert (Dépensé)");
  EXPECT_EQ(items[3].status, "Transfert (Dépensé)");
  EXPECT_EQ(items[4].status, "Transfert (Dépensé)");
  // Without a usable Dilithium key the transfer form is not looked for; the ticket's still is.
  auto without = *scanned;
  ledger::mark_ledger_spends(without, "zz");
  EXPECT_FALSE(without.hits[0].spent_on_ledger);
  EXPECT_TRUE(without.hits[1].spent_on_ledger);
}

TEST_F(SpentOnTheLedger, ClaimAndRefundImagesSpendTheLockOutput) {
  for (const bool claim : {true, false}) {
    SCOPED_TRACE(claim ? "claim" : "refund");
    const std::string middle = claim ? "s3cret" : "ab";
    const auto image = ledger::htlc_spend_key_image(claim ? "CLAIM_" : "REFUND_", middle, locked_.kyber_capsule);
    const ledger::TransactionType type =
        claim ? ledger::TransactionType(ledger::tx_type::HTLCClaim{middle}) : ledger::tx_type::HTLCRefund{middle};
    const auto scanned = scan({input_with_image(image)}, type);
    ASSERT_TRUE(scanned.has_value());
    ASSERT_EQ(scanned->hits.size(), 6u);
    EXPECT_TRUE(scanned->hits[5].spent_on_ledger);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(scanned->hits[i].spent_on_ledger);
    // The same image under another secret or hash spends nothing of ours.
    const ledger::TransactionType other =
        claim ? ledger::TransactionType(ledger::tx_type::HTLCClaim{"x"}) : ledger::tx_type::HTLCRefund{"x"};
    EXPECT_FALSE(scan({input_with_image(image)}, other)->hits[5].spent_on_ledger);
  }
}

}  // namespace
