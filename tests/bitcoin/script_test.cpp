/*
 * Checks how ScriptBuilder encodes numbers and data pushes by comparing the bytes as hex. Lock
 * times come from the shared HTLC table, while negative numbers and length limits are written out
 * here.
 */
#include "bitcoin/script.h"

#include <gtest/gtest.h>

#include "crypto/hex.h"
#include "support/vectors.h"

namespace vorl::bitcoin {
namespace {

std::string number_hex(std::int64_t n) {
  ScriptBuilder b;
  b.number(n);
  return crypto::hex_encode(b.bytes());
}

TEST(Script, LockTimePushesMatchTheTable) {
  const auto file = test::load_vector_file("htlc.json");
  ASSERT_FALSE(file["locktime_push_table"].empty());
  for (const auto& row : file["locktime_push_table"]) {
    EXPECT_EQ(number_hex(row["locktime"].get<std::int64_t>()), row["push_hex"].get<std::string>()) << row["locktime"];
  }
}

TEST(Script, NegativeNumbersAndExtremes) {
  EXPECT_EQ(number_hex(-1), "4f");
  EXPECT_EQ(number_hex(-2), "0182");
  EXPECT_EQ(number_hex(-127), "01ff");
  // The top bit of the last byte is the sign. 128 is 0x80 and already uses it, so a second byte
  // carries the sign; 127 still fits in one, as ff.
  EXPECT_EQ(number_hex(-128), "028080");
  EXPECT_EQ(number_hex(-255), "02ff80");
  EXPECT_EQ(number_hex(INT64_MAX), "08ffffffffffffff7f");
  EXPECT_EQ(number_hex(INT64_MIN), "09000000000000008080");
}

TEST(Script, PushesUseTheShortestForm) {
  const struct {
    std::size_t size;
    const char* prefix;
  } cases[] = {{0, "00"},     {1, "01"},       {75, "4b"},        {76, "4c4c"},
               {255, "4cff"}, {256, "4d0001"}, {65535, "4dffff"}, {65536, "4e00000100"}};
  for (const auto& c : cases) {
    ScriptBuilder b;
    b.push(std::vector<std::uint8_t>(c.size, 0xab));
    const std::string prefix = c.prefix;
    EXPECT_EQ(crypto::hex_encode(b.bytes()).substr(0, prefix.size()), prefix) << c.size;
    EXPECT_EQ(b.bytes().size(), c.size + prefix.size() / 2);
  }
}

}  // namespace
}  // namespace vorl::bitcoin
