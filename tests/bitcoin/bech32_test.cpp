/*
 * Checks segwit address decoding and encoding against fixed testnet addresses and the output
 * scripts they stand for. Each sample goes from address to script, then from address to version
 * and program and back to the same text, so both directions answer to one set of data. Damaged
 * addresses are put to segwit_decode and script_pubkey_of alike, so neither may accept what the
 * other refuses.
 */
#include "bitcoin/bech32.h"

#include <gtest/gtest.h>

#include "bitcoin/address.h"
#include "crypto/hex.h"

namespace vorl::bitcoin {
namespace {

struct Valid {
  const char* address;
  // Hex of the whole script: the version opcode (00, or 51 for version 1), the push length 20 (32
  // bytes), then the program.
  const char* script_pubkey;
};

// Testnet examples of BIP-173 (version 0) and BIP-350 (version 1, bech32m).
constexpr Valid kValid[] = {
    {"tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7",
     "00201863143c14c5166804bd19203356da136c985678cd4d27a1b8c6329604903262"},
    {"tb1qqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesrxh6hy",
     "0020000000c4a5cad46221b2a187905e5266362b99d5e91c6ce24d165dab93e86433"},
    {"tb1pqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesf3hn0c",
     "5120000000c4a5cad46221b2a187905e5266362b99d5e91c6ce24d165dab93e86433"},
};

TEST(Bech32, KnownAddressesDecodeAndEncode) {
  for (const auto& v : kValid) {
    auto script = script_pubkey_of(v.address);
    ASSERT_TRUE(script) << v.address;
    EXPECT_EQ(crypto::hex_encode(*script), v.script_pubkey);
    const auto wp = segwit_decode("tb", v.address).value();
    EXPECT_EQ(segwit_encode("tb", wp.version, wp.program).value(), v.address);
  }
  // Upper case is the same address.
  std::string upper = kValid[0].address;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(segwit_decode("tb", upper));
}

TEST(Bech32, DamagedAddressesAreRefused) {
  const std::string good = kValid[0].address;
  std::string flipped = good;
  // Position 10 holds 'q', which becomes 'p'. Both belong to the bech32 alphabet, so the checksum
  // has to catch the change.
  flipped[10] = flipped[10] == 'q' ? 'p' : 'q';
  std::string mixed = good;
  mixed[5] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[5])));
  const std::string cases[] = {
      flipped,
      mixed,
      "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4",                        // another network
      good.substr(0, good.size() - 1),                                       // checksum cut
      "tb1",                                                                 // nothing after the separator
      "tb1pqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesrxh6hy",     // v1 with a bech32 checksum
      "tb1qqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesf3hn0c",     // v0 with a bech32m checksum
      good + "q",
      "",
      "tb1 qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7",
  };
  for (const auto& a : cases) {
    EXPECT_FALSE(segwit_decode("tb", a)) << a;
    EXPECT_FALSE(script_pubkey_of(a)) << a;
  }
}

TEST(Bech32, EncodeRefusesBadPrograms) {
  // Version 0 admits programs of 20 or 32 bytes only, versions stop at 16, and a program has at
  // least 2 bytes.
  EXPECT_FALSE(segwit_encode("tb", 0, std::vector<std::uint8_t>(21)));
  EXPECT_FALSE(segwit_encode("tb", 17, std::vector<std::uint8_t>(32)));
  EXPECT_FALSE(segwit_encode("tb", 1, std::vector<std::uint8_t>(1)));
  // 20 bytes are 160 bits, or 32 characters of 5 bits: "tb", "1", the version and 6 checksum
  // characters bring that to 42. 32 bytes need 52 characters, hence 62.
  EXPECT_EQ(segwit_encode("tb", 0, std::vector<std::uint8_t>(20)).value().size(), 42u);
  EXPECT_EQ(segwit_encode("tb", 0, std::vector<std::uint8_t>(32)).value().size(), 62u);
}

}  // namespace
}  // namespace vorl::bitcoin
