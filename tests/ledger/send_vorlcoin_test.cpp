// The transfer command against the fake node, checked from what the node received.
#include "ledger/send_vorlcoin.h"

#include <gtest/gtest.h>

#include <future>

#include "crypto/blake3.h"
#include "ledger/balance.h"
#include "ledger/lattice_ring.h"
#include "ledger/open_vorl_wallet.h"
#include "ledger/spend.h"
#include "support/error_text.h"
#include "transfer_fixture.h"

namespace {

using namespace vorl;
using fake::HttpReply;

// Each test fills `ledger` with coins, serves it through the fake node, runs the command and then
// reads back the submitted transactions and the spent file. The served list is set by `serve`, so
// the tests call it again after adding to the ledger.
class SendVorlcoin : public ::testing::Test {
 protected:
  // Each call stands for another refresh: the tests change the list between them at the same
  // height, which a scan kept for a refresh would not see.
  void SetUp() override { ledger::testing::set_shared_scan_lifetime(std::chrono::milliseconds(0)); }
  // The lifetime lives outside the fixture and outlasts the test, so it is put back for later
  // tests in the same process that count on a kept scan.
  void TearDown() override { ledger::testing::set_shared_scan_lifetime(ledger::kSharedScanLifetime); }
  // A request valid in every key, with the HTLC fields left at their defaults; tests change single
  // fields of the copy they get.
  ledger::SendRequest request(double amount) const {
    ledger::SendRequest r;
    r.recipient_kyber_hex = recipient.kyber_public;
    r.amount = amount;
    r.sender_dilithium_secret_hex = sender.dilithium_secret;
    r.sender_dilithium_public_hex = sender.dilithium_public;
    r.sender_kyber_secret_hex = sender.kyber_secret;
    r.sender_kyber_public_hex = sender.kyber_public;
    return r;
  }
  Result<std::string> send(ledger::SendRequest r) { return test::run_task(ledger::send_vorlcoin(std::move(r))); }
  // The tests expect one capsule in hex per line, in the order the coins were spent.
  std::string spends() const { return test::read_file(home.wallet_dir() / ".vorlcoin_spends"); }

  // Every check that holds for any accepted transfer.
  void check_transaction(const ledger::Transaction& tx, const std::vector<ledger::TransactionOutput>& spent_coins,
                         std::size_t ring_size) {
    // M is the outputs text with the fee's decimal digits joined on directly, no separator. The
    // fee is written out here, so the next check has to hold for M to match the transaction.
    const std::string m = ledger::canonical_outputs_text(tx.outputs) + "1000";
    EXPECT_EQ(tx.fee, 1000u);
    // The signed message: 3309 bytes of signature, then M; it verifies with the sender's key.
    const auto sm = crypto::hex_decode(tx.dilithium_signature);
    // The fatal checks come before the iterator arithmetic and the dereferences below, which need
    // at least 3309 decoded bytes. They leave only this helper: the calling test goes on.
    ASSERT_TRUE(sm.has_value());
    ASSERT_EQ(sm->size(), 3309u + m.size());
    EXPECT_EQ(std::string(sm->begin() + 3309, sm->end()), m);
    EXPECT_TRUE(
        dilithium3::verify(sender.dilithium.public_key, std::span(*sm).subspan(3309), std::span(*sm).first(3309)));
    // Rings walk back to c0 over M, and no longer when M changes by one character.
    ASSERT_EQ(tx.inputs.size(), spent_coins.size());
    std::uint64_t spent_t0 = 0;
    // Inputs are compared by position, so callers must pass `spent_coins` in the order the
    // transfer took them, which in these tests is the order they were added to the ledger.
    for (std::size_t i = 0; i < tx.inputs.size(); ++i) {
      const auto& in = tx.inputs[i];
      EXPECT_EQ(in.pq_ring_inputs.size(), ring_size);
      EXPECT_TRUE(ledger::ring_verify(m, in.pq_ring_inputs, in.pq_ring_signature));
      std::string changed = m;
      // Flips the lowest bit of the middle byte: the length stays the same, so only the content
      // can make verification fail. M is never empty, as it ends with the fee.
      changed[changed.size() / 2] ^= 1;
      EXPECT_FALSE(ledger::ring_verify(changed, in.pq_ring_inputs, in.pq_ring_signature));
      EXPECT_EQ(in.commitment, spent_coins[i].lattice_commitment);
      // Coins added without an explicit height are expected at height 5.
      EXPECT_EQ(in.source_height, 5u);
      // The hash runs over the two hex strings joined as text, not over the decoded bytes. It has
      // no random part, so spending the same coin again gives the same key image, which is how a
      // lost transfer is recognised later.
      EXPECT_EQ(in.pq_ring_signature.key_image,
                crypto::hex_encode(crypto::blake3(sender.dilithium_secret + spent_coins[i].kyber_capsule)));
      spent_t0 += in.commitment.t_vector[0];
    }
    // Component 0 balances modulo q.
    std::uint64_t out_t0 = 0;
    for (const auto& o : tx.outputs) out_t0 += o.lattice_commitment.t_vector[0];
    // The fee has no output of its own, so its encoded value is added on the output side. Both
    // sides are reduced because the sums can pass q.
    EXPECT_EQ(spent_t0 % ledger::kQ, (out_t0 + ledger::enc(1000)) % ledger::kQ);
  }

  // Members are built from top to bottom and destroyed in reverse, so the temporary home exists
  // before the node environment and outlives it.
  test::TempHome home;
  test::NodeOverTor env;
  test::Wallet sender, recipient;
  // The member shares its name with the namespace, yet `ledger::` still works in the tests: lookup
  // before `::` ignores objects. `ledger.` means this member.
  test::LedgerWithCoins ledger;
};

TEST_F(SendVorlcoin, ExactAmountNoChange) {
  // 1.5 VORL is 1'500'000'000 flames and the fee is 1000, so the coin is used up to the last flame
  // and no change output is made.
  const auto coin = ledger.add_coin(sender, 1'500'001'000);
  ledger.serve(env.node);
  const auto r = send(request(1.5));
  ASSERT_EQ(r, Result<std::string>("☢️ TX ZKP ENVOYÉE !\nInputs : 1\nOutputs : 1"));
  const auto txs = test::submitted(env.node);
  ASSERT_EQ(txs.size(), 1u);
  const auto& tx = txs[0];
  EXPECT_TRUE(std::holds_alternative<ledger::tx_type::Standard>(tx.tx_type));
  ASSERT_EQ(tx.outputs.size(), 1u);
  EXPECT_EQ(recipient.open(tx.outputs[0]), 1'500'000'000u);
  // The single output must take up what the coin leaves after the fee, so 8379917 equals enc(1000)
  // modulo q, in line with the balance in `check_transaction`. Adding kQ before subtracting keeps
  // a small component from going below zero.
  EXPECT_EQ(tx.outputs[0].lattice_commitment.t_vector[0],
            (coin.lattice_commitment.t_vector[0] + ledger::kQ - 8379917u) % ledger::kQ);
  check_transaction(tx, {coin}, 11);  // the fake node serves ten decoys
  EXPECT_EQ(spends(), coin.kyber_capsule + "\n");
}

// Neither coin covers 1'500'001'000 flames alone, so both are taken: 2'000'000'000 - 1'500'001'000
// leaves 499'999'000 as change.
TEST_F(SendVorlcoin, TwoCoinsWithChange) {
  const auto a = ledger.add_coin(sender, 1'000'000'000);
  const auto b = ledger.add_coin(sender, 1'000'000'000);
  // Sealed to the recipient's key, so the sender's scan must not count or select it, though it
  // alone would cover the amount.
  ledger.add_coin(recipient, 7'000'000'000);  // someone else's coin in between
  ledger.serve(env.node);
  Json decoys = Json::array();
  // Fifteen keys although the path asks for ten: the ring takes all of them, and with the sender's
  // own key has 16 members.
  for (int i = 0; i < 15; ++i) decoys.push_back(crypto::hex_encode(dilithium3::keygen().public_key));
  env.node.set("GET", "/get_decoys/10", HttpReply::ok(decoys.dump()));
  ASSERT_EQ(send(request(1.5)), Result<std::string>("☢️ TX ZKP ENVOYÉE !\nInputs : 2\nOutputs : 2"));
  const auto tx = test::submitted(env.node).at(0);
  ASSERT_EQ(tx.outputs.size(), 2u);
  EXPECT_EQ(recipient.open(tx.outputs[0]), 1'500'000'000u);
  // The sender's key must not open the payment, only the change in the second output.
  EXPECT_FALSE(sender.open(tx.outputs[0]).has_value());
  EXPECT_EQ(sender.open(tx.outputs[1]), 499'999'000u);
  EXPECT_EQ(tx.outputs[1].lattice_commitment.a_matrix_seed, (std::array<std::uint8_t, 32>{}));
  check_transaction(tx, {a, b}, 16);
  for (const auto& in : tx.inputs) {
    // Counting occurrences leaves the positions free, so the check holds wherever the real key
    // sits in the ring.
    for (const auto& k : decoys) EXPECT_EQ(std::count(in.pq_ring_inputs.begin(), in.pq_ring_inputs.end(), k), 1);
  }
  EXPECT_EQ(spends(), a.kyber_capsule + "\n" + b.kyber_capsule + "\n");
}

// A ring filled with fresh keys instead of the node's would show which member is the sender.
TEST_F(SendVorlcoin, NoDecoysNoTransfer) {
  // The coin easily covers the request, so the missing decoys are the only reason left for
  // refusing.
  const auto coin = ledger.add_coin(sender, 3'000'000'000);
  ledger.serve(env.node);
  env.node.set("GET", "/get_decoys/10", HttpReply::status(503, "Service Unavailable"));
  const auto refused = send(request(1));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().text().starts_with(
      "❌ Clés leurres indisponibles : rien n'a été envoyé (Erreur HTTP: HTTP/1.1 503"))
      << refused.error();
  // Nothing was posted and nothing recorded, so the coin can still be spent once decoys are
  // available.
  EXPECT_TRUE(test::submitted(env.node).empty());
  EXPECT_EQ(spends(), "");
  (void)coin;
}

// The contract type needs both the hash and the timeout. The hash is expected back in the same
// upper case it was given in.
TEST_F(SendVorlcoin, HtlcLock) {
  const auto coin = ledger.add_coin(sender, 3'000'000'000);
  ledger.serve(env.node);
  auto r = request(1);
  r.htlc_hash_hex = "ABCDEF";
  r.htlc_timeout = 144;
  ASSERT_EQ(send(r),
            Result<std::string>("🔒 CONTRAT HTLC DÉPLOYÉ ! Les fonds sont verrouillés sur le réseau Vorlcoin."));
  const auto tx = test::submitted(env.node).at(0);
  EXPECT_EQ(tx.tx_type, ledger::TransactionType(ledger::tx_type::HTLCLock{"ABCDEF", 144}));
  check_transaction(tx, {coin}, 11);
}

// With the timeout unset the hash is dropped and the transaction type is Standard. The 3 VORL coin
// leaves change, hence two outputs.
TEST_F(SendVorlcoin, HashWithoutTimeoutIsAPlainTransfer) {
  ledger.add_coin(sender, 3'000'000'000);
  ledger.serve(env.node);
  auto r = request(1);
  r.htlc_hash_hex = "ab";
  ASSERT_EQ(send(r), Result<std::string>("☢️ TX ZKP ENVOYÉE !\nInputs : 1\nOutputs : 2"));
  EXPECT_TRUE(std::holds_alternative<ledger::tx_type::Standard>(test::submitted(env.node).at(0).tx_type));
}

TEST_F(SendVorlcoin, SpentFileOnlyAfterAcceptance) {
  const auto coin = ledger.add_coin(sender, 3'000'000'000);
  ledger.serve(env.node);
  // The node still receives the transaction but answers with an error, so the command must not
  // record the coin.
  env.node.set("POST", "/send_tx", HttpReply::status(500, "Internal Server Error", "no"));
  const auto refused = send(request(1));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().text().starts_with("Erreur HTTP: HTTP/1.1 500")) << refused.error().text();
  EXPECT_FALSE(std::filesystem::exists(home.wallet_dir() / ".vorlcoin_spends"));
  // A refusal whose headers happen to hold "200 OK" is still a refusal: the coin stays unspent.
  env.node.set("POST", "/send_tx",
               HttpReply::raw("HTTP/1.1 500 Internal Server Error\r\nX-Upstream: HTTP/1.1 200 OK\r\n\r\nrejected"));
  const auto disguised = send(request(1));
  ASSERT_FALSE(disguised.has_value());
  EXPECT_TRUE(disguised.error().text().starts_with("Erreur HTTP: HTTP/1.1 500")) << disguised.error().text();
  EXPECT_FALSE(std::filesystem::exists(home.wallet_dir() / ".vorlcoin_spends"));
  env.node.set("POST", "/send_tx", HttpReply::ok(""));
  // The ledger holds a single coin, so success here also shows that the two refusals did not leave
  // it reserved.
  ASSERT_TRUE(send(request(1)).has_value());
  EXPECT_EQ(spends(), coin.kyber_capsule + "\n");
  // The coin is now spent: the wallet has nothing left to send.
  EXPECT_EQ(send(request(1)), Result<std::string>(fail("❌ Fonds insuffisants ! Vous essayez d'envoyer 1.000001 VORL "
                                                       "(frais inclus) mais vous n'avez que 0 VORL libres.")));
}

// The node took a transfer but its answer was lost: the spent file knows nothing, yet the ledger
// now carries the transfer's key image. The balance no longer counts the spent coin and the next
// transfer takes another one (taking it again would be refused as a double spend).
TEST_F(SendVorlcoin, ALostAnswerStillLeavesTheCoinSpent) {
  const auto first_coin = ledger.add_coin(sender, 2'000'000'000);
  const auto second_coin = ledger.add_coin(sender, 3'000'000'000);
  ledger.serve(env.node);
  // An empty raw reply has no status line, so the command cannot tell whether the transfer was
  // taken.
  env.node.set("POST", "/send_tx", HttpReply::raw(""));
  const auto lost = send(request(1));
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error(), "Réponse corrompue");
  EXPECT_FALSE(std::filesystem::exists(home.wallet_dir() / ".vorlcoin_spends"));
  // The fake node keeps the posted transfer even though its reply was empty, which lets the test
  // put it on the ledger as a real node would.
  const auto taken = test::submitted(env.node);
  ASSERT_EQ(taken.size(), 1u);
  ASSERT_EQ(taken[0].inputs.size(), 1u);
  EXPECT_EQ(taken[0].inputs[0].commitment, first_coin.lattice_commitment);
  ledger.add_transaction(taken[0]);
  ledger.serve(env.node);
  env.node.set("POST", "/send_tx", HttpReply::ok(""));

  vault::WalletKeys keys;
  keys.vorl_address = sender.kyber_public;
  keys.kyber_secret_hex = sender.kyber_secret;
  keys.dilithium_secret_hex = sender.dilithium_secret;
  // The second coin and the lost transfer's change (2 - 1 - 0.000001).
  EXPECT_EQ(test::run_task(ledger::get_vorl_balance(keys)), Result<double>(3.999999));

  ASSERT_TRUE(send(request(1)).has_value());
  const auto txs = test::submitted(env.node);
  // `submitted` still holds the lost transfer, so the new one is at index 1.
  ASSERT_EQ(txs.size(), 2u);
  ASSERT_EQ(txs[1].inputs.size(), 1u);
  EXPECT_EQ(txs[1].inputs[0].commitment, second_coin.lattice_commitment);
  EXPECT_NE(txs[1].inputs[0].pq_ring_signature.key_image, taken[0].inputs[0].pq_ring_signature.key_image);
  // The first coin never enters the file; its key image on the ledger is what keeps it from being
  // selected again.
  EXPECT_EQ(spends(), second_coin.kyber_capsule + "\n");
}

TEST_F(SendVorlcoin, InsufficientFundsTexts) {
  // One flame less than the 1'500'001'000 needed, so a comparison that forgot the fee or was off
  // by one would let it through.
  ledger.add_coin(sender, 1'500'000'999);
  ledger.serve(env.node);
  EXPECT_EQ(send(request(1.5)),
            Result<std::string>(fail("❌ Fonds insuffisants ! Vous essayez d'envoyer 1.500001 VORL (frais inclus) mais "
                                     "vous n'avez que 1.500000999 VORL libres.")));
  EXPECT_EQ(send(request(20)).error(),
            "❌ Fonds insuffisants ! Vous essayez d'envoyer 20.000001 VORL (frais inclus) mais vous n'avez que "
            "1.500000999 VORL libres.");
  // 1e11 VORL would be 1e20 flames, beyond 64 bits. The amount stops at UINT64_MAX, adding the fee
  // must not wrap it round to a small sum, and the text shows that maximum divided by 1e9.
  EXPECT_TRUE(send(request(1e11))
                  .error()
                  .text()
                  .starts_with("❌ Fonds insuffisants ! Vous essayez d'envoyer 18446744073.70955"));
  EXPECT_TRUE(env.node.requests_for("/send_tx").empty());
}

TEST_F(SendVorlcoin, InvalidKeysEndWithATextNeverACrash) {
  ledger.add_coin(sender, 3'000'000'000);
  ledger.serve(env.node);
  struct Case {
    const char* name;
    // Changes one field of a fresh valid request, so each case fails for that field alone.
    std::function<void(ledger::SendRequest&)> spoil;
    std::string error;
  };
  // Several lengths are one byte short: 2366 hex digits are 1183 bytes where an ML-KEM-768 public
  // key has 1184, and 8062 are 4031 where an ML-DSA-65 secret key has 4032. The malformed secret
  // keeps its length and stays hex, but from byte 128 on its packed 4-bit coefficients become 15,
  // above the largest valid value of 8.
  const std::vector<Case> cases = {
      {"kyber secret short", [](auto& r) { r.sender_kyber_secret_hex.resize(100); }, "Clé Kyber corrompue"},
      {"kyber secret not hex", [](auto& r) { r.sender_kyber_secret_hex[0] = 'x'; }, "Clé Kyber corrompue"},
      {"recipient not hex", [](auto& r) { r.recipient_kyber_hex = "xyz"; }, "Adresse invalide"},
      {"recipient short", [](auto& r) { r.recipient_kyber_hex.resize(2366); }, "Clé Kyber corrompue"},
      {"own public key for change", [](auto& r) { r.sender_kyber_public_hex = "00"; },
       std::string("❌ Clé publique Kyber du portefeuille invalide")},
      {"dilithium secret short", [](auto& r) { r.sender_dilithium_secret_hex.resize(8062); },
       std::string("❌ Clé Dilithium invalide")},
      {"dilithium secret not hex", [](auto& r) { r.sender_dilithium_secret_hex[5] = 'g'; },
       std::string("❌ Clé Dilithium invalide")},
      {"dilithium secret malformed",
       [](auto& r) { r.sender_dilithium_secret_hex.replace(256, 64, std::string(64, 'f')); },
       std::string("❌ Clé Dilithium invalide")},
  };
  for (const auto& c : cases) {
    auto r = request(1);
    c.spoil(r);
    EXPECT_EQ(send(r), Result<std::string>(fail(c.error))) << c.name;
  }
  EXPECT_TRUE(env.node.requests_for("/send_tx").empty());
  // With valid keys again, a list that is not JSON must end in an error text as well.
  env.node.set("GET", "/all_transactions", HttpReply::ok("nope"));
  EXPECT_EQ(send(request(1)), Result<std::string>(fail("Erreur JSON")));
}

TEST_F(SendVorlcoin, CoinWithoutCommitmentVector) {
  auto out =
      *ledger::make_stealth_output(sender.kyber_public, 3'000'000'000, ledger::commit(1, ledger::random_blinding()));
  // The vault still opens to 3 VORL, so the coin is found and selected; the refusal comes only
  // when its commitment is needed.
  out.lattice_commitment.t_vector.clear();
  ledger::Transaction tx;
  tx.outputs = {out};
  tx.dilithium_signature = "00";
  // The entry is built by hand and served directly, since the coin has to reach the wallet without
  // its vector.
  Json list = Json::array({Json{{"height", 1}, {"transaction", to_json(tx)}}});
  env.node.set("GET", "/all_transactions", HttpReply::ok(list.dump()));
  EXPECT_EQ(send(request(1)), Result<std::string>(fail(std::string("❌ Pièce sans engagement valide"))));
}

// Each coin covers 0.5 VORL and the fee alone, so both transfers can succeed only if they pick
// different coins.
TEST_F(SendVorlcoin, ConcurrentTransfersNeverShareCoins) {
  ledger.add_coin(sender, 1'000'000'000);
  ledger.add_coin(sender, 1'000'000'000);
  ledger.serve(env.node);
  start_runtime();
  // The handlers run on the runtime and hold these promises by reference, so the test waits on
  // both futures before the promises go out of scope.
  std::promise<Result<std::string>> p1, p2;
  asio::co_spawn(runtime(), ledger::send_vorlcoin(request(0.5)),
                 [&](std::exception_ptr, Result<std::string> r) { p1.set_value(r); });
  asio::co_spawn(runtime(), ledger::send_vorlcoin(request(0.5)),
                 [&](std::exception_ptr, Result<std::string> r) { p2.set_value(r); });
  EXPECT_TRUE(p1.get_future().get().has_value());
  EXPECT_TRUE(p2.get_future().get().has_value());
  const auto txs = test::submitted(env.node);
  ASSERT_EQ(txs.size(), 2u);
  // A key image depends on the secret and the coin's capsule; with one sender, different images
  // mean different coins.
  EXPECT_NE(txs[0].inputs.at(0).pq_ring_signature.key_image, txs[1].inputs.at(0).pq_ring_signature.key_image);
  const std::string file = spends();
  // Two lines show that neither transfer overwrote the other's record.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2);
}

TEST(Spend, AmountConversionAndDecimals) {
  EXPECT_EQ(ledger::vorl_to_flames(1.5), 1'500'000'000u);
  EXPECT_EQ(ledger::vorl_to_flames(2), 2'000'000'000u);
  // Amounts without a meaning as a payment, negative or NaN, become 0 rather than going through an
  // undefined conversion to unsigned.
  EXPECT_EQ(ledger::vorl_to_flames(-1), 0u);
  EXPECT_EQ(ledger::vorl_to_flames(std::nan("")), 0u);
  EXPECT_EQ(ledger::vorl_to_flames(1e11), UINT64_MAX);
  // A tenth of a flame is below the smallest unit and becomes 0.
  EXPECT_EQ(ledger::vorl_to_flames(1e-10), 0u);
  EXPECT_EQ(ledger::saturating_add(UINT64_MAX, 1000), UINT64_MAX);
  EXPECT_EQ(ledger::shortest_decimal(1.500001), "1.500001");
  EXPECT_EQ(ledger::shortest_decimal(20), "20");
  // Small values are written out in full, never with an exponent, because the text goes into
  // messages for the user.
  EXPECT_EQ(ledger::shortest_decimal(0.000001), "0.000001");
  EXPECT_EQ(ledger::shortest_decimal(1500000999 / 1e9), "1.500000999");
  EXPECT_EQ(ledger::shortest_decimal(0), "0");
}

}  // namespace
