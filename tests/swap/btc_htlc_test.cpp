/*
 * Checks a Bitcoin hash time-locked contract from its script and address to the signed transaction
 * by which the seller claims it. The tests that use the fixture take keys, secrets and expected
 * bytes from one JSON vector file; a second file supplies the wallet seed that matches the
 * seller's key. Claims are built from a contract made by the same library, then checked by
 * recomputing the signature hash rather than by comparing stored transactions. Refusals are pinned
 * by their exact French text, through the comparison operators of the error support header.
 */
#include "swap/btc_htlc.h"

#include <gtest/gtest.h>

#include "bitcoin/address.h"
#include "bitcoin/sighash.h"
#include "crypto/hex.h"
#include "support/error_text.h"
#include "support/vectors.h"

namespace vorl::swap {
namespace {

std::vector<std::uint8_t> unhex(const std::string& s) { return crypto::hex_decode(s).value(); }

// GoogleTest builds a new fixture for each test, so the vector file is parsed anew each time, and
// a missing file throws during construction, before the test body runs.
class HtlcVectors : public ::testing::Test {
 protected:
  nlohmann::json file = test::load_vector_file("htlc.json");
  // The const lookup cannot insert a missing key, so "cases" must exist and hold at least one
  // entry.
  const nlohmann::json& first() const { return file["cases"][0]; }
};

TEST_F(HtlcVectors, ScriptAndAddress) {
  // Pins the case count, since an emptied list would let the loop below pass without checking
  // anything.
  ASSERT_EQ(file["cases"].size(), 3u);
  for (const auto& c : file["cases"]) {
    SCOPED_TRACE(c["note"].get<std::string>());
    auto contract = htlc_contract_from_hex(c["buyer_pubkey"].get<std::string>(), c["seller_pubkey"].get<std::string>(),
                                           c["secret_hex"].get<std::string>(), c["locktime"].get<std::uint32_t>());
    ASSERT_TRUE(contract) << contract.error();
    EXPECT_EQ(crypto::hex_encode(contract->script), c["script_hex"].get<std::string>());
    EXPECT_EQ(contract->script.size(), c["script_len"].get<std::size_t>());
    EXPECT_EQ(contract->address, c["address"].get<std::string>());
    // A 62-character address is a two-letter prefix, the separator "1", one version character, 52
    // characters for the 32-byte program and 6 of checksum.
    EXPECT_EQ(contract->address.size(), 62u);
    // Decoding the address must give back a version 0 witness output: 00, then 20 to push the
    // 32-byte script hash.
    EXPECT_EQ(crypto::hex_encode(bitcoin::script_pubkey_of(contract->address).value()),
              "0020" + c["witness_program_hex"].get<std::string>());
    EXPECT_EQ(create_btc_htlc(c["buyer_pubkey"].get<std::string>(), c["seller_pubkey"].get<std::string>(),
                              c["secret_hex"].get<std::string>(), c["locktime"].get<std::uint32_t>()),
              c["address"].get<std::string>());
  }
}

TEST_F(HtlcVectors, LockTimeEncodingAndSize) {
  const std::string buyer = first()["buyer_pubkey"], seller = first()["seller_pubkey"], secret = first()["secret_hex"];
  const auto s144 = htlc_contract_from_hex(buyer, seller, secret, 144).value();
  EXPECT_EQ(s144.script.size(), 112u);
  // 144 is 0x90, whose top bit would read as a minus sign in a script number, so a zero byte
  // follows it and the push is two bytes long.
  EXPECT_NE(crypto::hex_encode(s144.script).find("67029000b275"),
            std::string::npos);  // OP_ELSE 02 90 00 OP_CSV OP_DROP
  const auto s16 = htlc_contract_from_hex(buyer, seller, secret, 16).value();
  // Values up to 16 have an opcode of their own, so 16 becomes the single byte 0x60 instead of a
  // length and a data byte.
  EXPECT_NE(crypto::hex_encode(s16.script).find("6760b275"), std::string::npos);  // OP_ELSE OP_16 OP_CSV OP_DROP
}

TEST_F(HtlcVectors, SameInputsSameAddressSwappedKeysAnother) {
  const std::string buyer = first()["buyer_pubkey"], seller = first()["seller_pubkey"], secret = first()["secret_hex"];
  const auto a = create_btc_htlc(buyer, seller, secret, 144).value();
  EXPECT_EQ(create_btc_htlc(buyer, seller, secret, 144).value(), a);
  std::string upper_secret = secret;
  for (char& ch : upper_secret) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The secret counts as bytes, not as text: upper-case hex decodes to the same value and must
  // lead to the same address.
  EXPECT_EQ(create_btc_htlc(buyer, seller, upper_secret, 144).value(), a);
  EXPECT_NE(create_btc_htlc(seller, buyer, secret, 144).value(), a);
  EXPECT_NE(create_btc_htlc(buyer, seller, secret, 145).value(), a);
}

TEST_F(HtlcVectors, ErrorsComeInArgumentOrder) {
  const std::string buyer = first()["buyer_pubkey"], seller = first()["seller_pubkey"], secret = first()["secret_hex"];
  // Rows with several bad arguments show which is reported first: in the third all three are wrong
  // and the buyer's key is named. The bad forms include a key one byte short or long, odd-length
  // hex, a non-hex digit and a leading space.
  const struct {
    std::string buyer, seller, secret, error;
  } cases[] = {
      {"", seller, secret, "Clé Alice invalide"},
      {buyer.substr(2), seller, secret, "Clé Alice invalide"},
      {"zz" + buyer.substr(2), "nope", "xyz", "Clé Alice invalide"},
      {buyer, "", secret, "Clé Bob invalide"},
      {buyer, seller + "00", "x", "Clé Bob invalide"},
      {buyer, seller, "abc", "Secret invalide"},
      {buyer, seller, "0g", "Secret invalide"},
      {buyer, seller, " 00", "Secret invalide"},
  };
  for (const auto& c : cases) {
    auto r = create_btc_htlc(c.buyer, c.seller, c.secret, 144);
    ASSERT_FALSE(r) << c.buyer << " " << c.seller << " " << c.secret;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(Htlc, UncompressedKeysArePushedWhole) {
  const std::string g =
      "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
      "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";
  auto contract = htlc_contract_from_hex(g, g, "", 144);
  ASSERT_TRUE(contract);
  // Each key takes 65 bytes instead of 33, so the two add 64 to the usual 112, giving 176.
  EXPECT_EQ(contract->script.size(), 112u + 2 * 32);
  // 88 is OP_EQUALVERIFY, which ends the hash check, and 41 is the push of 65 bytes.
  EXPECT_NE(crypto::hex_encode(contract->script).find("8841" + g), std::string::npos);
}

// The seller's wallet: the phrase whose key is the vectors' seller key.
nlohmann::json seller_wallet_case() {
  const auto wallets = test::load_vector_file("bip39-french.json");
  for (const auto& c : wallets["cases"]) {
    if (c["entropy_hex"].get<std::string>().starts_with("9e885d95")) return c;
  }
  // This records a failure without stopping the caller, which then gets a null JSON value.
  ADD_FAILURE() << "no 9e885d95 case in bip39-french.json";
  return {};
}

TEST_F(HtlcVectors, ClaimTransactionIsSignedBySellerKey) {
  const auto wallet = seller_wallet_case();
  // The seed must belong to the contract's seller, or the signature checks further down would fail
  // for an unrelated reason.
  ASSERT_EQ(wallet["pubkey_hex"], first()["seller_pubkey"]);
  const auto contract =
      htlc_contract_from_hex(first()["buyer_pubkey"].get<std::string>(), first()["seller_pubkey"].get<std::string>(),
                             first()["secret_hex"].get<std::string>(), kSwapLockTime)
          .value();
  const auto seed = unhex(wallet["seed_hex"]);
  bitcoin::OutPoint funding{bitcoin::parse_txid_hex(std::string(64, 'a')).value(), 1};
  // Makes the id differ from its own byte reversal, so a swapped byte order would show in the
  // comparison below.
  funding.txid[0] = 0x42;

  // Spends one output of 100000 satoshis at a fee rate of 2 satoshis per virtual byte.
  auto tx = build_htlc_claim_all(seed, contract, {{funding, 100000}}, 2);
  ASSERT_TRUE(tx) << tx.error();
  EXPECT_EQ(tx->version, 2);
  EXPECT_EQ(tx->lock_time, 0u);
  ASSERT_EQ(tx->inputs.size(), 1u);
  EXPECT_EQ(tx->inputs[0].prevout.txid, funding.txid);
  EXPECT_EQ(tx->inputs[0].prevout.vout, 1u);
  EXPECT_TRUE(tx->inputs[0].script_sig.empty());
  // The claim branch has no relative lock, so the input can carry the final sequence number.
  EXPECT_EQ(tx->inputs[0].sequence, 0xffffffffu);
  ASSERT_EQ(tx->outputs.size(), 1u);
  EXPECT_EQ(tx->outputs[0].value, 100000u - 2 * bitcoin::vsize(*tx));
  EXPECT_EQ(tx->outputs[0].script_pubkey, bitcoin::script_pubkey_of(wallet["address"].get<std::string>()).value());

  const auto& w = tx->inputs[0].witness;
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[1], unhex(first()["secret_hex"]));
  // The 01 item makes OP_IF take the branch that asks for the secret; the script itself comes
  // last, as a witness script spend requires.
  EXPECT_EQ(w[2], std::vector<std::uint8_t>{0x01});
  EXPECT_EQ(w[3], contract.script);
  ASSERT_FALSE(w[0].empty());
  EXPECT_EQ(w[0].back(), 0x01);  // SIGHASH_ALL
  // The last byte is the hash type, not part of the DER signature, so it is cut off before
  // verifying.
  const std::vector<std::uint8_t> der(w[0].begin(), w[0].end() - 1);
  const auto digest = bitcoin::bip143_sighash(*tx, 0, contract.script, 100000, bitcoin::SIGHASH_ALL).value();
  EXPECT_TRUE(bitcoin::verify_der(contract.seller, digest, der));
  // Signed over the value it spends: another value gives another hash.
  const auto other = bitcoin::bip143_sighash(*tx, 0, contract.script, 100001, bitcoin::SIGHASH_ALL).value();
  EXPECT_FALSE(bitcoin::verify_der(contract.seller, other, der));

  const auto bytes = bitcoin::serialize(*tx);
  EXPECT_EQ(bitcoin::serialize(bitcoin::deserialize(bytes).value()), bytes);
  // Witness bytes weigh a quarter of the others, so the virtual size is below the serialized
  // length.
  EXPECT_LT(bitcoin::vsize(*tx), bytes.size());
}

TEST_F(HtlcVectors, ClaimAmountLimitsAndSellerKeyForm) {
  const auto wallet = seller_wallet_case();
  const auto seed = unhex(wallet["seed_hex"]);
  const auto contract = htlc_contract_from_hex(first()["buyer_pubkey"].get<std::string>(),
                                               first()["seller_pubkey"].get<std::string>(), "", 144)
                            .value();
  const bitcoin::OutPoint funding{};
  // The fee is 2 sat/vB of the signed size, and what is left must be above the payout's dust
  // threshold: the smallest claimable value is found by search, then its neighbours are checked.
  std::uint64_t smallest = 0;
  for (std::uint64_t value = 1; value < 5000 && smallest == 0; ++value) {
    if (build_htlc_claim_all(seed, contract, {{funding, value}}, 2)) smallest = value;
  }
  // Also keeps smallest - 1 below from wrapping around when the search finds nothing.
  ASSERT_GT(smallest, 0u);
  for (std::uint64_t value : {std::uint64_t{0}, std::uint64_t{1}, smallest - 1}) {
    auto r = build_htlc_claim_all(seed, contract, {{funding, value}}, 2);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Montant trop faible pour payer les frais !");
  }
  auto dust = build_htlc_claim_all(seed, contract, {{funding, smallest}}, 2);
  ASSERT_TRUE(dust);
  EXPECT_EQ(dust->outputs[0].value, smallest - 2 * bitcoin::vsize(*dust));
  EXPECT_TRUE(dust->inputs[0].witness[1].empty());  // the empty secret is revealed as an empty item

  const std::string g =
      "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
      "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";
  // Building a contract accepts this 65-byte seller key, but building the claim refuses it.
  const auto uncompressed = htlc_contract_from_hex(first()["buyer_pubkey"].get<std::string>(), g, "", 144).value();
  auto r = build_htlc_claim_all(seed, uncompressed, {{funding, 100000}}, 2);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Clé Bob invalide");
  // BIP32 seeds have at least 16 bytes, so eight are too few; the contract is the good one, which
  // leaves the seed as the only cause.
  auto bad_seed = build_htlc_claim_all(std::vector<std::uint8_t>(8), contract, {{funding, 100000}}, 2);
  ASSERT_FALSE(bad_seed);
  EXPECT_EQ(bad_seed.error(), "Seed invalide");
}

}  // namespace
}  // namespace vorl::swap
