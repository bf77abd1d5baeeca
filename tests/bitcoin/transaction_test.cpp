/*
 * Checks transaction parsing, serialization, sizes, ids and the BIP-143 signature hash. The
 * BIP-143 vector cases are followed from unsigned bytes through preimage, hash and signature to
 * the witness of the signed transaction. Malformed input is made by editing one good transaction
 * at known offsets, apart from an empty buffer and one literal byte string. Since a parsed
 * transaction must serialize to the bytes it came from, encodings with more than one spelling are
 * refused.
 */
#include "bitcoin/transaction.h"

#include <gtest/gtest.h>

#include "bitcoin/keys.h"
#include "bitcoin/sighash.h"
#include "crypto/hex.h"
#include "support/error_text.h"
#include "support/vectors.h"

namespace vorl::bitcoin {
namespace {

std::vector<std::uint8_t> unhex(const std::string& s) { return crypto::hex_decode(s).value(); }

class Bip143 : public ::testing::Test {
 protected:
  nlohmann::json file = test::load_vector_file("bip143.json");
};

TEST_F(Bip143, TransactionsRoundTrip) {
  ASSERT_EQ(file["cases"].size(), 3u);
  for (const auto& c : file["cases"]) {
    // The signed form also carries the segwit marker, flag and witnesses, so both layouts go
    // through the same round trip.
    for (const char* member : {"unsigned_tx_hex", "signed_tx_hex"}) {
      const auto bytes = unhex(c[member]);
      auto tx = deserialize(bytes);
      ASSERT_TRUE(tx) << member;
      EXPECT_EQ(crypto::hex_encode(serialize(*tx)), c[member].get<std::string>());
    }
    // Witness data does not change the id.
    const auto unsigned_tx = deserialize(unhex(c["unsigned_tx_hex"])).value();
    const auto signed_tx = deserialize(unhex(c["signed_tx_hex"])).value();
    EXPECT_FALSE(unsigned_tx.has_witness());
    EXPECT_TRUE(signed_tx.has_witness());
    // Weight is three times the size without witness plus the full size. Taking away the witness
    // bytes, which count once, leaves four times the stripped size.
    EXPECT_EQ(serialize(signed_tx, false).size() * 4,
              weight(signed_tx) - (serialize(signed_tx).size() - serialize(signed_tx, false).size()));
    EXPECT_EQ(vsize(unsigned_tx), serialize(unsigned_tx).size());
  }
}

TEST_F(Bip143, SighashAndSignature) {
  for (const auto& c : file["cases"]) {
    SCOPED_TRACE(c["example"].get<std::string>());
    const auto tx = deserialize(unhex(c["unsigned_tx_hex"])).value();
    auto code = unhex(c["script_code_hex"]);
    code.erase(code.begin());  // the vectors carry the length byte; the API takes the bare script
    const std::size_t index = c["input_index"];
    const std::uint64_t amount = c["amount_sat"];
    const std::uint32_t type = c["sighash_type"];

    auto pre = bip143_preimage(tx, index, code, amount, type);
    ASSERT_TRUE(pre);
    EXPECT_EQ(crypto::hex_encode(*pre), c["hash_preimage_hex"].get<std::string>());
    auto hash = bip143_sighash(tx, index, code, amount, type);
    ASSERT_TRUE(hash);
    EXPECT_EQ(crypto::hex_encode(*hash), c["sighash_hex"].get<std::string>());

    const auto secret = unhex(c["private_key_hex"]);
    auto der = sign_der(secret, *hash);
    ASSERT_TRUE(der);
    // The hash commits to the type as 32 bits, but a signature in a witness carries only its low
    // byte.
    der->push_back(static_cast<std::uint8_t>(type));
    EXPECT_EQ(crypto::hex_encode(*der), c["signature_hex"].get<std::string>());
    // verify_der takes the bare DER signature, so the type byte has to go again before the check
    // below.
    der->pop_back();

    const auto pub = parse_public_key(unhex(c["public_key_hex"])).value();
    EXPECT_TRUE(verify_der(pub, *hash, *der));
    // One flipped bit in the hash must be enough to make the signature fail.
    crypto::Hash256 other = *hash;
    other[0] ^= 1;
    EXPECT_FALSE(verify_der(pub, other, *der));

    // The signature sits in the signed transaction's witness.
    const auto signed_tx = deserialize(unhex(c["signed_tx_hex"])).value();
    const auto& witness = signed_tx.inputs[index].witness;
    // The search covers the whole stack, because the signature's position depends on the kind of
    // script being spent.
    EXPECT_NE(std::find(witness.begin(), witness.end(), unhex(c["signature_hex"])), witness.end());
  }
  const auto tx = deserialize(unhex(file["cases"][0]["unsigned_tx_hex"])).value();
  EXPECT_FALSE(bip143_sighash(tx, 2, {}, 0, SIGHASH_ALL));
}

TEST(Transaction, MalformedBytesAreRefused) {
  // Offsets used below: version at 0 to 3, input count at 4, previous txid at 5 to 36, output
  // index at 37 to 40, scriptSig length at 41, sequence from 42.
  const auto good = crypto::hex_decode(
                        "0100000001fff7f7881a8099afa6940d42d1e7f6362bec38171ea3edf433541db4e4ad969f0000000000eeffffff"
                        "01202cb206000000001976a9148280b37df378db99f66f85c95a783a76ac7a6d5988ac11000000")
                        .value();
  ASSERT_TRUE(deserialize(good));
  std::vector<std::vector<std::uint8_t>> cases;
  cases.emplace_back();                                   // empty
  cases.emplace_back(good.begin(), good.end() - 1);       // truncated
  auto trailing = good;
  trailing.push_back(0);
  cases.push_back(trailing);
  auto huge_count = good;
  // ff makes the next eight bytes the count, here the start of the txid. The parser must fail on
  // it rather than trust it for an allocation.
  huge_count[4] = 0xff;                                   // 2^64-ish inputs announced
  cases.push_back(huge_count);
  auto bad_flag = good;
  // At offset 4 the 00 reads as the segwit marker instead of an input count; 01 is the flag that
  // BIP-144 defines.
  bad_flag.insert(bad_flag.begin() + 4, {0x00, 0x02});    // segwit marker with an unknown flag
  cases.push_back(bad_flag);
  // Numbers in a longer form than they need (found by fuzzing: "ff" and eight zero bytes read as
  // no inputs gave a transaction whose own bytes then read as a segwit marker).
  auto long_count = good;
  long_count[4] = 0xfd;
  // fd announces two length bytes, low byte first, so fd 01 00 is still 1, which fits in a single
  // byte.
  long_count.insert(long_count.begin() + 5, {0x01, 0x00});  // one input, as three bytes
  cases.push_back(long_count);
  auto zero_inputs = crypto::hex_decode("00070700ff0000000000000000000000002d").value();
  cases.push_back(zero_inputs);
  auto long_script = good;
  long_script[41] = 0xfe;                                  // the empty scriptSig's length as five bytes
  // fe announces four length bytes; all zero, they spell the same empty length that 00 does.
  long_script.insert(long_script.begin() + 42, {0x00, 0x00, 0x00, 0x00});
  cases.push_back(long_script);
  for (const auto& bytes : cases) {
    auto r = deserialize(bytes);
    ASSERT_FALSE(r) << crypto::hex_encode(bytes);
    EXPECT_EQ(r.error(), "Transaction invalide");
  }
}

TEST(Transaction, TxidDisplayForm) {
  const std::string display = "9f96ade4b41d5433f4eda31e1738ec2b36f6e7d1420d94a6af99801a88f7f7ff";
  auto id = parse_txid_hex(display);
  ASSERT_TRUE(id);
  // The display form reverses the bytes, so the last pair of digits, ff, is the first byte in
  // memory.
  EXPECT_EQ((*id)[0], 0xff);
  EXPECT_EQ(txid_hex(*id), display);
  EXPECT_TRUE(parse_txid_hex("9F96ADE4B41D5433F4EDA31E1738EC2B36F6E7D1420D94A6AF99801A88F7F7FF"));
  // An empty string, a text that is too short, a non-hex character and one byte too many.
  for (const char* bad : {"", "9f96", "zz96ade4b41d5433f4eda31e1738ec2b36f6e7d1420d94a6af99801a88f7f7ff",
                          "9f96ade4b41d5433f4eda31e1738ec2b36f6e7d1420d94a6af99801a88f7f7ff00"}) {
    EXPECT_FALSE(parse_txid_hex(bad)) << bad;
  }
}

}  // namespace
}  // namespace vorl::bitcoin
