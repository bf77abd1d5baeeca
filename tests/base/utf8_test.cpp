#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vorl {
namespace {

// The check steps over ASCII eight bytes at a time: a bad or multi-byte sequence must be seen
// at every offset of that stride, and at the very end.
TEST(Utf8, FlawsAreFoundAtEveryPositionOfAnAsciiRun) {
  const std::string flaws[] = {"\xFF", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80"};
  for (std::size_t before = 0; before <= 17; ++before) {
    for (std::size_t after : {0u, 1u, 9u}) {
      const std::string ascii_before(before, 'a'), ascii_after(after, 'z');
      for (const auto& flaw : flaws) {
        const std::string text = ascii_before + flaw + ascii_after;
        EXPECT_FALSE(is_valid_utf8(text)) << before << " " << after;
        EXPECT_EQ(utf8_lossy(text).substr(0, before), ascii_before);
      }
      EXPECT_TRUE(is_valid_utf8(ascii_before + "é€𝄞" + ascii_after)) << before << " " << after;
      EXPECT_TRUE(is_valid_utf8(ascii_before + ascii_after));
    }
  }
}

}  // namespace
}  // namespace vorl
