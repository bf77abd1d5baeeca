// Payments against the Esplora stand-in, which checks every signature it is sent.
#include <gtest/gtest.h>

#include <cmath>

#include "bitcoin/address.h"
#include "bitcoin/keys.h"
#include "btc/amount.h"
#include "btc/check_btc_contract_exists.h"
#include "btc/send_btc.h"
#include "btc/wallet_sync.h"
#include "btc_fixture.h"
#include "support/error_text.h"

namespace vorl::btc {
namespace {

class BtcPaymentTest : public BtcTest {
 protected:
  // An address of another wallet.
  [[nodiscard]] static std::string stranger(std::uint32_t i) {
    return keys_of(seed_hex(99)).address(Chain::Receive, i)->address;
  }
  [[nodiscard]] static std::string txid_of(const std::string& message) {
    return message.substr(message.rfind(' ') + 1);
  }
};

// Another caller's words for the payment routine: its address and builder texts, its answer.
constexpr PaymentWords kOwnWords{
    .bad_address = [] { return Error("adresse refusée"); },
    .builder_failed = [](std::string_view reason) { return Error("construction refusée : " + std::string(reason)); },
    .sign_failure = [] { return Error("signature refusée"); },
    .success_prefix = "payé : ",
    .check_balance = false,
};

Result<std::string> pay_in_own_words(const std::string& seed, const std::string& to, double btc) {
  return test::run_task(send_payment(seed, to, btc, kOwnWords));
}

// A transaction does not state its fee; it is the value of the inputs minus this sum.
std::uint64_t sum_out(const bitcoin::Transaction& tx) {
  std::uint64_t s = 0;
  for (const auto& o : tx.outputs) s += o.value;
  return s;
}

TEST_F(BtcPaymentTest, DirectPaymentFeeChangeAndSignatures) {
  fund(receive(0), 300000);
  fund(receive(1), 400000);
  fund(change(0), 1000);  // used change: the change goes to index 1
  auto r = test::run_task(send_btc_direct(seed, stranger(0), 0.0035));
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->rfind("✅ BTC envoyés via Tor !\nTXID: ", 0), 0u) << *r;
  auto sent = net.esplora.broadcasts();  // accepted: every signature checked against BIP-143
  ASSERT_EQ(sent.size(), 1u);
  const auto& tx = sent[0];
  EXPECT_EQ(txid_of(*r), bitcoin::txid_hex(bitcoin::txid(tx)));
  std::uint64_t in = 0;
  for (const auto& i : tx.inputs)
    in += net.esplora.transaction(bitcoin::txid_hex(i.prevout.txid))->outputs[i.prevout.vout].value;
  EXPECT_EQ(in - sum_out(tx), 2 * bitcoin::vsize(tx));
  ASSERT_EQ(tx.outputs.size(), 2u);
  const auto to = bitcoin::script_pubkey_of(stranger(0)).value();
  const auto change_script = keys.address(Chain::Change, 1)->script_pubkey;
  bool paid = false, changed = false;
  for (const auto& o : tx.outputs) {
    paid = paid || (o.script_pubkey == to && o.value == 350000);
    changed = changed || o.script_pubkey == change_script;
  }
  EXPECT_TRUE(paid);
  EXPECT_TRUE(changed);
  // Fewest inputs: the 400000 coin alone covers the payment.
  EXPECT_EQ(tx.inputs.size(), 1u);
}

// A broadcast whose answer is lost must not read as a failure that the user then retries (the
// payee would be paid twice): the servers are asked whether they know the transaction.
TEST_F(BtcPaymentTest, ALostBroadcastAnswerIsAskedAboutNotPaidTwice) {
  using Lost = fake::FakeEsplora::LostAnswer;
  fund(receive(0), 300000);
  fund(receive(1), 400000);
  const auto to = bitcoin::script_pubkey_of(stranger(0)).value();
  auto paid_to_stranger = [&] {
    std::size_t n = 0;
    for (const auto& tx : net.esplora.broadcasts()) {
      for (const auto& o : tx.outputs) n += o.script_pubkey == to ? 1 : 0;
    }
    return n;
  };
  for (Lost how : {Lost::Dropped, Lost::Cut, Lost::Garbled}) {
    SCOPED_TRACE(static_cast<int>(how));
    const std::size_t before = paid_to_stranger();
    net.esplora.lose_broadcast_answers({how});
    auto r = test::run_task(send_btc_direct(seed, stranger(0), 0.001));
    ASSERT_TRUE(r) << r.error();  // the transaction went out: the usual text
    EXPECT_EQ(r->rfind("✅ BTC envoyés via Tor !\nTXID: ", 0), 0u) << *r;
    EXPECT_EQ(txid_of(*r), bitcoin::txid_hex(bitcoin::txid(net.esplora.broadcasts().back())));
    EXPECT_EQ(paid_to_stranger(), before + 1);
    net.esplora.mine(1);
  }
  // Lost on its way in: the servers do not know it, the text names it and says a retry is safe.
  const std::size_t before = paid_to_stranger();
  net.esplora.lose_broadcast_answers({Lost::Unhandled});
  auto lost = test::run_task(send_btc_direct(seed, stranger(0), 0.001));
  ASSERT_FALSE(lost);
  EXPECT_TRUE(
      lost.error().text().starts_with("❌ La diffusion n'a pas reçu de réponse et les serveurs Bitcoin ne connaissent "
                                      "pas la transaction "))
      << lost.error();
  EXPECT_NE(lost.error().text().find("vous pouvez réessayer sans risque de payer deux fois."), std::string::npos);
  EXPECT_EQ(paid_to_stranger(), before);
  auto retry = test::run_task(send_btc_direct(seed, stranger(0), 0.001));
  ASSERT_TRUE(retry) << retry.error();
  EXPECT_EQ(paid_to_stranger(), before + 1);  // paid once
}

TEST_F(BtcPaymentTest, AmountIsTruncatedToSatoshis) {
  fund(receive(0), 60'000'000);
  auto r = pay_in_own_words(seed, stranger(1), 0.57);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "payé : " + bitcoin::txid_hex(bitcoin::txid(net.esplora.broadcasts().at(0))));
  const auto to = bitcoin::script_pubkey_of(stranger(1)).value();
  const auto tx = net.esplora.broadcasts().at(0);
  auto paid = std::find_if(tx.outputs.begin(), tx.outputs.end(), [&](const auto& o) { return o.script_pubkey == to; });
  ASSERT_NE(paid, tx.outputs.end());
  EXPECT_EQ(paid->value, 56999999u);
}

// Confirmed plus unconfirmed incoming must reach amount + 1000 satoshis.
TEST_F(BtcPaymentTest, FeeMarginOfTheDirectPayment) {
  // The payment of 100000 needs 101000 in total. The confirmed coin gives 100000, so an
  // unconfirmed 999 leaves 100999 and fails, while 1000 just reaches the limit.
  for (std::uint64_t extra : {999u, 1000u}) {
    SCOPED_TRACE(extra);
    // Each round uses its own seed (1099, then 1100); with a shared one, the coins of the first
    // round would count towards the second.
    const std::string s = seed_hex(static_cast<std::uint32_t>(100 + extra));
    auto k = keys_of(s);
    fund(k.address(Chain::Receive, 0)->address, 100000);
    fund(k.address(Chain::Receive, 1)->address, extra, false);
    auto r = test::run_task(send_btc_direct(s, stranger(2), 0.001));
    if (extra == 999) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "Fonds insuffisants !");
    } else {
      ASSERT_TRUE(r) << r.error();
    }
  }
  // The refused round must not have sent anything, so only the second one appears.
  EXPECT_EQ(net.esplora.broadcasts().size(), 1u);
}

TEST_F(BtcPaymentTest, MainnetAddressPaidToItsScript) {
  fund(receive(0), 200000);
  // BIP-173's P2WPKH example and a mainnet P2PKH address.
  const std::pair<const char*, const char*> cases[] = {
      {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4", "0014751e76e8199196d454941c45d1b3a323f1433bd6"},
      {"1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2", "76a91477bff20c60e522dfaa3350c39b030a5d004e839a88ac"},
  };
  for (const auto& [address, script] : cases) {
    auto r = pay_in_own_words(seed, address, 0.0001);
    ASSERT_TRUE(r) << address << ": " << r.error();
    const auto tx = net.esplora.broadcasts().back();
    EXPECT_TRUE(std::any_of(tx.outputs.begin(), tx.outputs.end(), [&](const auto& o) {
      return crypto::hex_encode(o.script_pubkey) == script && o.value == 10000;
    })) << address;
    net.esplora.mine(1);
  }
}

TEST_F(BtcPaymentTest, FallbackServesSyncAndBroadcast) {
  fund(receive(0), 200000);
  net.esplora.set_down(test::kEsploraPrimaryHost, true);
  // Cleared after the set-up, so the log counted below holds only what this payment asks for.
  net.esplora.clear_requests();
  auto r = test::run_task(send_btc_direct(seed, stranger(3), 0.001));
  ASSERT_TRUE(r) << r.error();
  const std::string fallback_post = std::string("POST ") + test::kEsploraFallbackHost + "/testnet/api/tx";
  std::size_t posts = 0, fallback_posts = 0;
  for (const auto& line : net.esplora.requests()) {
    // The comparison adds 1 or 0, which counts the matching lines.
    posts += line.rfind("POST ", 0) == 0;
    fallback_posts += line == fallback_post;
  }
  // Both counts being 1 means that the only POST in the log went to the fallback. A higher total
  // would mean that the payment had been submitted more than once.
  EXPECT_EQ(posts, 1u);
  EXPECT_EQ(fallback_posts, 1u);
  EXPECT_EQ(net.esplora.broadcasts().size(), 1u);
}

TEST_F(BtcPaymentTest, DirectPaymentFailures) {
  fund(receive(0), 200000);
  struct Case {
    std::string to;
    double btc;
    const char* error;
  };
  const Case cases[] = {
      // The probe answers false for what a testnet server does not know as an address.
      {"pas-une-adresse", 0.001,
       "❌ Impossible d'atteindre l'adresse HTLC sur le réseau Bitcoin. Vérifiez la connexion ou réessayez."},
      {stranger(4), 0.01, "Fonds insuffisants !"},
      {stranger(4), -1.0, "Erreur Builder: Montant sous le seuil de poussière : 0 sat"},
  };
  for (const auto& c : cases) {
    auto r = test::run_task(send_btc_direct(seed, c.to, c.btc));
    ASSERT_FALSE(r) << c.to;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(net.esplora.broadcasts().empty());
}

// A caller of the payment routine words its own failures; the balance is not checked unless it
// asks (the builder's coin selection still refuses what the coins cannot pay).
TEST_F(BtcPaymentTest, FailuresInTheCallersWords) {
  fund(receive(0), 200000);
  const std::pair<double, const char*> cases[] = {
      {-1.0, "construction refusée : Montant sous le seuil de poussière : 0 sat"},
      {0.002, "construction refusée : Fonds insuffisants : 199864 sat disponibles, 200084 sat nécessaires"},
  };
  for (const auto& [btc, error] : cases) {
    auto r = pay_in_own_words(seed, stranger(4), btc);
    ASSERT_FALSE(r) << btc;
    EXPECT_EQ(r.error(), error);
  }
  auto bad = pay_in_own_words(seed, "tb1qinvalide", 0.001);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "adresse refusée");
  EXPECT_TRUE(net.esplora.broadcasts().empty());
}

TEST_F(BtcPaymentTest, ProbeRules) {
  net.esplora.clear_requests();
  // The probe returns a Result holding a bool, so value() also checks that it did not end in an
  // error.
  EXPECT_TRUE(test::run_task(check_btc_contract_exists(receive(0))).value());
  auto seen = net.esplora.requests();
  ASSERT_EQ(seen.size(), 1u);  // true at the primary's 2xx: the fallback is not asked
  EXPECT_EQ(seen[0], std::string("GET ") + test::kEsploraPrimaryHost + "/testnet/api/address/" + receive(0));

  net.esplora.clear_requests();
  // The caller's text stays one path segment: it reaches no other endpoint.
  EXPECT_FALSE(test::run_task(check_btc_contract_exists("x/../../tx?a=1#f")).value());
  seen = net.esplora.requests();
  ASSERT_EQ(seen.size(), 2u);  // both bases answered 400
  // Slashes, dots, the question mark, the equals sign and the hash are all percent-encoded. Left
  // as they are, "/../" could climb out of the address path, and "?" or "#" would end it early.
  EXPECT_EQ(seen[0], std::string("GET ") + test::kEsploraPrimaryHost +
                         "/testnet/api/address/x%2F%2E%2E%2F%2E%2E%2Ftx%3Fa%3D1%23f");

  // With the primary down the fallback's answer is enough for true. Once both are down the result
  // is false and not an error, so callers cannot tell an unknown address from an unreachable
  // network.
  net.esplora.set_down(test::kEsploraPrimaryHost, true);
  EXPECT_TRUE(test::run_task(check_btc_contract_exists(receive(0))).value());
  net.esplora.set_down(test::kEsploraFallbackHost, true);
  EXPECT_FALSE(test::run_task(check_btc_contract_exists(receive(0))).value());
}

// The command answers "Timeout Tor" while the synchronisation is stalled; when the stand-in
// answers afterwards, the worker finishes its work but must not broadcast.
TEST_F(BtcPaymentTest, TimedOutPaymentIsNeverBroadcast) {
  fund(receive(0), 200000);
  testing::set_wallet_time_limit(std::chrono::milliseconds(200));
  net.esplora.set_delay(std::chrono::milliseconds(1500));
  auto r = pay_in_own_words(seed, stranger(5), 0.001);
  ASSERT_FALSE(r);
  // The synchronisation's deadline comes a fifth of the limit before it: either answer may come
  // first on a loaded machine, and neither is followed by a broadcast.
  EXPECT_TRUE(r.error() == "Timeout Tor" || r.error() == "❌ Synchronisation Bitcoin interrompue : délai dépassé.")
      << r.error();
  net.esplora.set_delay(std::chrono::milliseconds(0));
  testing::wait_for_idle_workers();
  for (const auto& line : net.esplora.requests()) EXPECT_NE(line.rfind("POST ", 0), 0u) << line;
  EXPECT_TRUE(net.esplora.broadcasts().empty());
}

TEST(BtcAmount, Conversions) {
  EXPECT_EQ(btc_to_sats(0.57), 56999999u);
  // Negative amounts and NaN become 0, and amounts too large for 64 bits stop at the maximum. A
  // plain cast of such doubles to an unsigned integer is undefined in C++.
  EXPECT_EQ(btc_to_sats(-1.0), 0u);
  EXPECT_EQ(btc_to_sats(std::nan("")), 0u);
  EXPECT_EQ(btc_to_sats(1e300), UINT64_MAX);
  EXPECT_EQ(sats_to_btc(123456789), 1.23456789);
}

}  // namespace
}  // namespace vorl::btc
