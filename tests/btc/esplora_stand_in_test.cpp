// The Esplora stand-in refuses what a node refuses: here, amounts above all the coins there
// will ever be, which a sum in 64 bits would otherwise let wrap round below the inputs.
#include <gtest/gtest.h>

#include "bitcoin/keys.h"
#include "bitcoin/script.h"
#include "bitcoin/sighash.h"
#include "btc_fixture.h"
#include "crypto/ripemd160.h"
#include "support/error_text.h"

namespace vorl::btc {
namespace {

class EsploraStandIn : public BtcTest {
 protected:
  // A signed spend of the wallet's output `txid`:0 (paid to receive(0)) with `values` as outputs.
  [[nodiscard]] std::string spend(const std::string& txid, std::uint64_t funded,
                                  const std::vector<std::uint64_t>& values) const {
    const auto address = keys.address(Chain::Receive, 0).value();
    bitcoin::Transaction tx;
    tx.version = 2;
    tx.inputs.push_back(
        bitcoin::TxIn{bitcoin::OutPoint{bitcoin::parse_txid_hex(txid).value(), 0}, {}, 0xffffffffu, {}});
    for (std::uint64_t v : values) tx.outputs.push_back(bitcoin::TxOut{v, address.script_pubkey});
    const auto key_hash = crypto::hash160(address.public_key);
    auto digest = bitcoin::bip143_sighash(tx, 0, bitcoin::p2wpkh_script_code(key_hash), funded, bitcoin::SIGHASH_ALL);
    auto secret = keys.secret(Chain::Receive, 0).value();
    auto sig = bitcoin::sign_der(std::span<const std::uint8_t>(secret.data(), secret.size()), digest.value()).value();
    sig.push_back(static_cast<std::uint8_t>(bitcoin::SIGHASH_ALL));
    tx.inputs[0].witness = {sig, address.public_key};
    return crypto::hex_encode(bitcoin::serialize(tx));
  }
};

TEST_F(EsploraStandIn, RefusesAmountsAboveTwentyOneMillionBitcoin) {
  const std::uint64_t max_money = 21'000'000ull * 100'000'000ull;
  const std::string funded = net.esplora.fund(receive(0), 100000).value();
  struct Case {
    const char* name;
    std::vector<std::uint64_t> values;
    std::string refusal;
  };
  const Case cases[] = {
      {"one output above", {max_money + 1}, "bad-txns-vout-toolarge"},
      // 2^63 + 2^63 + 1000 wraps round to 1000, below the input's 100000.
      {"a sum that wraps", {1ull << 63, (1ull << 63) + 1000}, "bad-txns-vout-toolarge"},
      {"a total above", {max_money, 1000}, "bad-txns-txouttotal-toolarge"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = net.esplora.submit(spend(funded, 100000, c.values));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text().find(c.refusal), std::string::npos) << r.error().text();
  }
  EXPECT_TRUE(net.esplora.broadcasts().empty());
  EXPECT_TRUE(net.esplora.submit(spend(funded, 100000, {99000})));  // an honest one goes through
}

}  // namespace
}  // namespace vorl::btc
