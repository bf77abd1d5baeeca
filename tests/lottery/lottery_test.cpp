// Lottery tickets and the jackpot against the fake node, checked from what the node received.
#include "lottery/lottery.h"

#include <gtest/gtest.h>

#include "ledger/lattice_ring.h"
#include "ledger/open_vorl_wallet.h"
#include "ledger/spend.h"
#include "ledger/transfer_fixture.h"
#include "support/error_text.h"

namespace {

using namespace vorl;
using fake::HttpReply;

// Buys tickets for one player through a fake node, with a fresh wallet folder for each test.
// Adding a coin only changes the in-memory list; serve() gives the node a copy of it, so it must
// be called again after each addition. The spent-coin file persists between purchases within a
// test.
class Lottery : public ::testing::Test {
 protected:
  // Each call stands for another refresh: the tests change the list between them at the same
  // height, which a scan kept for a refresh would not see.
  void SetUp() override { ledger::testing::set_shared_scan_lifetime(std::chrono::milliseconds(0)); }
  // The lifetime is set outside the fixture, so without this the zero value would carry over to
  // later tests in the same process.
  void TearDown() override { ledger::testing::set_shared_scan_lifetime(ledger::kSharedScanLifetime); }
  lottery::TicketRequest request() const {
    return {player.dilithium_secret, player.dilithium_public, player.kyber_secret, player.kyber_public};
  }
  Result<std::string> buy(lottery::TicketRequest r) {
    return test::run_task(lottery::buy_lottery_ticket(std::move(r)));
  }
  Result<std::string> buy() { return buy(request()); }
  void blocks(const std::string& info) { env.node.set("GET", "/info", HttpReply::ok(info)); }
  // A missing file also reads as an empty string, so tests that need the file to be absent check
  // for its existence instead.
  std::string spends() const { return test::read_file(home.wallet_dir() / ".vorlcoin_spends"); }

  test::TempHome home;
  test::NodeOverTor env;
  test::Wallet player;
  test::LedgerWithCoins ledger;
};

// The result is strictly above the height: 1240 is already a multiple of ten and still moves on to
// 1250.
TEST(TargetBlock, NextMultipleOfTenAbove) {
  EXPECT_EQ(lottery::target_block_for(0), 10u);
  EXPECT_EQ(lottery::target_block_for(99), 100u);
  EXPECT_EQ(lottery::target_block_for(1234), 1240u);
  EXPECT_EQ(lottery::target_block_for(1240), 1250u);
  // The last multiple of ten that fits, then heights above it: refused, never wrapped round.
  EXPECT_EQ(lottery::target_block_for(UINT64_MAX - 6), UINT64_MAX - 5);
  // UINT64_MAX - 5 ends in 610 and is itself a multiple of ten, so the next one would need ten
  // more where only five are left.
  EXPECT_EQ(lottery::target_block_for(UINT64_MAX - 5), std::nullopt);
  EXPECT_EQ(lottery::target_block_for(UINT64_MAX), std::nullopt);
}

TEST_F(Lottery, ExactBalanceOneTicketNoChangeNoRebalancing) {
  // The ticket's 10'000'000'000 plus the fee of 1000 is exactly this coin, so no change output is
  // due.
  const auto coin = ledger.add_coin(player, 10'000'001'000);
  ledger.serve(env.node);
  blocks(R"({"blocks":99,"last_price_sats":1000})");
  ASSERT_EQ(buy(), Result<std::string>("🎟️ TICKET VALIDÉ ! Le tirage aura lieu au bloc 100."));
  const auto txs = test::submitted(env.node);
  ASSERT_EQ(txs.size(), 1u);
  const auto& tx = txs[0];
  EXPECT_EQ(tx.tx_type, ledger::TransactionType(ledger::tx_type::HTLCLottery{100, player.kyber_public}));
  ASSERT_EQ(tx.outputs.size(), 1u);
  const auto& ticket = tx.outputs[0];
  EXPECT_EQ(ticket.stealth_address, "LOTTERY_RESERVE");
  // These 64 hex digits are 32 bytes, far short of a real 2176-digit capsule, and the vault below
  // holds the price as plain decimal text. The ticket output is therefore not sealed to anyone.
  EXPECT_EQ(ticket.kyber_capsule.size(), 64u);
  EXPECT_TRUE(crypto::hex_decode(ticket.kyber_capsule).has_value());
  EXPECT_EQ(ticket.aes_vault, "10000000000");
  ASSERT_EQ(ticket.lattice_commitment.t_vector.size(), 4u);
  EXPECT_NE(ticket.lattice_commitment.a_matrix_seed, (std::array<std::uint8_t, 32>{}));
  // Left as committed: not forced to balance the spent coin.
  EXPECT_NE(ticket.lattice_commitment.t_vector[0],
            (coin.lattice_commitment.t_vector[0] + ledger::kQ - ledger::enc(1000)) % ledger::kQ);

  // Both signatures cover this same text, the canonical outputs followed by the fee. A change to
  // an output or to the fee must invalidate both.
  const std::string m = ledger::canonical_outputs_text(tx.outputs) + "1000";
  ASSERT_EQ(tx.inputs.size(), 1u);
  // The key image is derived from the spent coin's capsule, so spending the same coin on another
  // ticket would repeat it.
  EXPECT_EQ(tx.inputs[0].pq_ring_signature.key_image, "ticket_" + coin.kyber_capsule);
  // Ten decoys, as requested from /get_decoys/10, plus the coin being spent.
  EXPECT_EQ(tx.inputs[0].pq_ring_inputs.size(), 11u);
  EXPECT_TRUE(ledger::ring_verify(m, tx.inputs[0].pq_ring_inputs, tx.inputs[0].pq_ring_signature));
  const auto sm = crypto::hex_decode(tx.dilithium_signature);
  ASSERT_TRUE(sm.has_value());
  // The decoded signature field is 3309 signature bytes followed by the signed message.
  EXPECT_EQ(std::string(sm->begin() + 3309, sm->end()), m);
  EXPECT_TRUE(
      dilithium3::verify(player.dilithium.public_key, std::span(*sm).subspan(3309), std::span(*sm).first(3309)));
  EXPECT_EQ(spends(), coin.kyber_capsule + "\n");

  // The node requests, in order: the height right after the list is the one the coins are
  // judged mature by, as the balance judges them.
  std::vector<std::string> paths;
  for (const auto& r : env.node.requests()) paths.push_back(r.method + " " + r.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"GET /all_transactions", "GET /info", "GET /get_decoys/10", "GET /info",
                                             "POST /send_tx"}));
}

TEST_F(Lottery, ChangeIsSealedBackAndBalances) {
  const auto coin = ledger.add_coin(player, 12'000'000'000);
  ledger.serve(env.node);
  blocks(R"({"blocks":1234})");
  ASSERT_EQ(buy(), Result<std::string>("🎟️ TICKET VALIDÉ ! Le tirage aura lieu au bloc 1240."));
  const auto tx = test::submitted(env.node).at(0);
  ASSERT_EQ(tx.outputs.size(), 2u);
  // 12'000'000'000 less the ticket's 10'000'000'000 and the fee of 1000 leaves 1'999'999'000,
  // which the player's own key must be able to open.
  EXPECT_EQ(player.open(tx.outputs[1]), 1'999'999'000u);
  EXPECT_EQ(tx.outputs[1].lattice_commitment.a_matrix_seed, (std::array<std::uint8_t, 32>{}));
  const std::uint64_t out_t0 =
      tx.outputs[0].lattice_commitment.t_vector[0] + tx.outputs[1].lattice_commitment.t_vector[0];
  // The first entries of both output commitments plus the encoded fee must equal the spent coin's,
  // modulo kQ. Here the change makes the sum come out, whereas a ticket without change is left
  // unbalanced.
  EXPECT_EQ(coin.lattice_commitment.t_vector[0] % ledger::kQ, (out_t0 + ledger::enc(1000)) % ledger::kQ);
}

TEST_F(Lottery, TargetBlockFromInfo) {
  struct Case {
    const char* info;
    const char* block;
  };
  // A missing, negative or quoted height, or JSON that is not an object, counts as height 0 and
  // gives block 10. The purchase still goes through.
  for (const auto& c : {Case{R"({"blocks":1240})", "1250"}, Case{R"({"other":1})", "10"},
                        Case{R"({"blocks":-5})", "10"}, Case{R"({"blocks":"99"})", "10"}, Case{"[1,2]", "10"}}) {
    // Each round needs a new coin, because the previous purchase put the last one in the spent
    // file.
    ledger.add_coin(player, 10'000'001'000);
    ledger.serve(env.node);
    blocks(c.info);
    EXPECT_EQ(buy(),
              Result<std::string>(std::string("🎟️ TICKET VALIDÉ ! Le tirage aura lieu au bloc ") + c.block + "."))
        << c.info;
  }
}

// No ticket whose ring is made of keys no one else holds: it would name the buyer.
TEST_F(Lottery, NoDecoysNoTicket) {
  ledger.add_coin(player, 10'000'001'000);
  ledger.serve(env.node);
  env.node.set("GET", "/get_decoys/10", HttpReply::ok(R"({"keys":[]})"));
  EXPECT_EQ(buy(),
            Result<std::string>(fail(
                "❌ Clés leurres illisibles : la réponse du nœud n'est pas une liste de clés, rien n'a été envoyé")));
  EXPECT_TRUE(env.node.requests_for("/send_tx").empty());
  // The coin must not be recorded as spent when nothing was sent, or the player could no longer
  // use it.
  EXPECT_FALSE(std::filesystem::exists(home.wallet_dir() / ".vorlcoin_spends"));
}

TEST_F(Lottery, InfoErrorLeavesTheSpentFileAlone) {
  ledger.add_coin(player, 10'000'001'000);
  ledger.serve(env.node);
  blocks("<html>oops</html>");
  // Text that is not JSON is an error, unlike the valid JSON without a usable height that
  // TargetBlockFromInfo accepts as 0.
  EXPECT_EQ(buy(), Result<std::string>(fail("Erreur INFO")));
  EXPECT_TRUE(env.node.requests_for("/send_tx").empty());
  EXPECT_FALSE(std::filesystem::exists(home.wallet_dir() / ".vorlcoin_spends"));
  env.node.set("GET", "/info", HttpReply::status(503, "Service Unavailable"));
  EXPECT_TRUE(buy().error().text().starts_with("Erreur HTTP: HTTP/1.1 503"));
  EXPECT_FALSE(std::filesystem::exists(home.wallet_dir() / ".vorlcoin_spends"));
  // A height whose next draw block does not fit 64 bits: no ticket for a block of the past.
  blocks(R"({"blocks":18446744073709551615})");
  // This height is UINT64_MAX, for which target_block_for returns nothing; the purchase reports
  // that with the same text as an unreadable reply.
  EXPECT_EQ(buy(), Result<std::string>(fail("Erreur INFO")));
  EXPECT_TRUE(env.node.requests_for("/send_tx").empty());
  EXPECT_FALSE(std::filesystem::exists(home.wallet_dir() / ".vorlcoin_spends"));
}

TEST_F(Lottery, TwoTicketsInARowUseDifferentCoins) {
  // The coins are equal in value and the node's list stays the same between purchases, so only the
  // spent file keeps the second ticket off the first coin. The third purchase finds both used and
  // fails.
  const auto a = ledger.add_coin(player, 10'000'001'000);
  const auto b = ledger.add_coin(player, 10'000'001'000);
  ledger.serve(env.node);
  ASSERT_TRUE(buy().has_value());
  ASSERT_TRUE(buy().has_value());
  EXPECT_EQ(spends(), a.kyber_capsule + "\n" + b.kyber_capsule + "\n");
  EXPECT_EQ(buy(), Result<std::string>(fail("❌ Fonds insuffisants. Besoin : 10.000001000 VORL")));
}

TEST_F(Lottery, ErrorTexts) {
  // This is 10'001'000 short of the 10'000'001'000 needed for the ticket and fee.
  ledger.add_coin(player, 9'990'000'000);
  ledger.serve(env.node);
  EXPECT_EQ(buy(), Result<std::string>(fail("❌ Fonds insuffisants. Besoin : 10.000001000 VORL")));
  auto r = request();
  // Dropping one digit leaves an odd count, which cannot be decoded as hex.
  r.sender_kyber_secret_hex.pop_back();
  EXPECT_EQ(buy(r), Result<std::string>(fail("Clé Kyber invalide")));
  // Two coins make 19'980'000'000, enough for the ticket with change left over, so the bad keys
  // below are what stop the purchase rather than a lack of funds.
  ledger.add_coin(player, 9'990'000'000);
  ledger.serve(env.node);
  r = request();
  r.sender_kyber_public_hex = "abc";
  EXPECT_EQ(buy(r), Result<std::string>(fail(std::string("❌ Clé publique Kyber du portefeuille invalide"))));
  r = request();
  r.sender_dilithium_secret_hex = "00";
  EXPECT_EQ(buy(r), Result<std::string>(fail(std::string("❌ Clé Dilithium invalide"))));
  env.node.set("GET", "/all_transactions", HttpReply::ok("{"));
  EXPECT_EQ(buy(), Result<std::string>(fail("Erreur JSON")));
  EXPECT_TRUE(env.node.requests_for("/send_tx").empty());
}

TEST_F(Lottery, Jackpot) {
  auto jackpot = [&](HttpReply reply) {
    env.node.set("GET", "/jackpot", std::move(reply));
    return test::run_task(lottery::get_current_jackpot());
  };
  EXPECT_EQ(jackpot(HttpReply::ok("123456")), 123456u);
  // A body that is not a plain non-negative integer reads as a jackpot of 0: a fraction, nothing,
  // a negative or a quoted number. Only the failed HTTP request at the end is returned as an
  // error.
  EXPECT_EQ(jackpot(HttpReply::ok("12.5")), 0u);
  EXPECT_EQ(jackpot(HttpReply::ok("")), 0u);
  EXPECT_EQ(jackpot(HttpReply::ok("-4")), 0u);
  EXPECT_EQ(jackpot(HttpReply::ok("\"7\"")), 0u);
  EXPECT_TRUE(jackpot(HttpReply::status(503, "Service Unavailable")).error().text().starts_with("Erreur HTTP"));
}

}  // namespace
