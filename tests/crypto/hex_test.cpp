#include "crypto/hex.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <optional>
#include <string>

namespace vorl {
namespace {

int reference_nibble(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

TEST(Hex, RoundTripInBothCases) {
  std::vector<std::uint8_t> bytes(300);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const std::string lower = crypto::hex_encode(bytes);
  std::string upper = lower;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(crypto::hex_decode(lower), bytes);
  EXPECT_EQ(crypto::hex_decode(upper), bytes);
  EXPECT_EQ(crypto::hex_encode({}), "");
  EXPECT_EQ(crypto::hex_decode(""), std::vector<std::uint8_t>{});
}

// Every byte value at every position of a text that spans a block of each vector width and a
// scalar tail (27 pairs: 16 + 8 + 3 with AVX2, 8 + 8 + 8 + 3 without): the strict readers refuse
// exactly the non-digits, the lenient one stops at their pair.
TEST(Hex, EveryCharacterAtEveryPosition) {
  const std::string base = "0123456789abcdefABCDEF0123456789abcdef0a9f8e7dA6B5c4D3";  // 54 digits: 27 bytes
  const auto expected = crypto::hex_decode(base);
  ASSERT_TRUE(expected);
  for (std::size_t pos = 0; pos < base.size(); ++pos) {
    for (int v = 0; v < 256; ++v) {
      std::string text = base;
      text[pos] = static_cast<char>(v);
      const int n = reference_nibble(static_cast<unsigned char>(v));
      const auto strict = crypto::hex_decode(text);
      std::array<std::uint8_t, 27> into{};
      const bool into_ok = crypto::hex_decode_into(text, into);
      const auto prefix = crypto::hex_decode_prefix(text);
      if (n < 0) {
        EXPECT_FALSE(strict) << pos << " " << v;
        EXPECT_FALSE(into_ok) << pos << " " << v;
        EXPECT_EQ(prefix, std::vector<std::uint8_t>(expected->begin(), expected->begin() + pos / 2)) << pos << " " << v;
      } else {
        std::vector<std::uint8_t> want = *expected;
        const int shift = pos % 2 == 0 ? 4 : 0;
        want[pos / 2] = static_cast<std::uint8_t>((want[pos / 2] & ~(0xF << shift)) | (n << shift));
        EXPECT_EQ(strict, want) << pos << " " << v;
        EXPECT_TRUE(into_ok);
        EXPECT_EQ(std::vector<std::uint8_t>(into.begin(), into.end()), want);
        EXPECT_EQ(prefix, want);
      }
    }
  }
}

TEST(Hex, LengthRules) {
  std::array<std::uint8_t, 2> two{};
  EXPECT_FALSE(crypto::hex_decode("abc"));
  EXPECT_FALSE(crypto::hex_decode_into("abc", two));
  EXPECT_FALSE(crypto::hex_decode_into("abcdef", two));
  EXPECT_TRUE(crypto::hex_decode_into("abcd", two));
  // The lenient reader drops a lone last digit and stops at the first bad pair.
  EXPECT_EQ(crypto::hex_decode_prefix("abc"), (std::vector<std::uint8_t>{0xab}));
  EXPECT_EQ(crypto::hex_decode_prefix("ab c"), (std::vector<std::uint8_t>{0xab}));
  EXPECT_EQ(crypto::hex_decode_prefix(std::string("ab\0d", 4)), (std::vector<std::uint8_t>{0xab}));
}

}  // namespace
}  // namespace vorl
