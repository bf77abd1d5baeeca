/*
 * Pins down, on whole strings, how a chunked body becomes text and how Unicode white space is
 * trimmed from both ends. A size line that cannot be read ends the decoding, and the result is the
 * text gathered up to there, not an error.
 */
#include "node/dechunk.h"

#include <gtest/gtest.h>

#include "base/unicode_space.h"

namespace vorl::node {
namespace {

TEST(Dechunk, Table) {
  struct Case {
    const char* name;
    std::string body;
    std::string expected;
  };
  // The size limit lies at 64 bits: 2^64 does not fit and gives nothing, while ffffffffffffffff is
  // accepted and takes the three bytes that are left.
  const Case cases[] = {
      {"one_chunk", "5\r\nhello\r\n0\r\n\r\n", "hello"},
      {"two_chunks_and_trailer", "3\r\nhel\r\n2\r\nlo\r\n0\r\nX-Trailer: 1\r\n\r\n", "hello"},
      {"upper_and_lower_hex", "A\r\n0123456789\r\na\r\nabcdefghij\r\n0\r\n\r\n", "0123456789abcdefghij"},
      {"plus_sign", "+5\r\nhello\r\n0\r\n\r\n", "hello"},
      {"size_line_white_space", " 5 \t\r\nhello\r\n0\r\n", "hello"},
      {"extension_stops", "5\r\nhello\r\n3;name=v\r\nabc\r\n0\r\n\r\n", "hello"},
      {"extension_first", "5;x\r\nhello\r\n", ""},
      {"lone_plus", "+\r\nabc\r\n", ""},
      {"minus", "-5\r\nhello\r\n", ""},
      {"empty_size_line", "\r\nhello\r\n", ""},
      {"not_hex", "5g\r\nhello\r\n", ""},
      {"size_2_pow_64", "10000000000000000\r\nabc", ""},
      {"largest_size_takes_rest", "ffffffffffffffff\r\nabc", "abc"},
      {"oversize_takes_rest", "5\r\nhello\r\nff\r\nabc", "helloabc"},
      {"zero_stops", "0\r\nhello\r\n", ""},
      {"no_crlf", "5", ""},
      // Without CR LF after the data, the next size line starts right after it.
      {"missing_crlf_after_data", "5\r\nhello3\r\nabc\r\n", "helloabc"},
      {"split_utf8", "4\r\ncaf\xC3\r\n1\r\n\xA9\r\n0\r\n\r\n", "caf\xC3\xA9"},
      {"counts_bytes_not_characters", "2\r\n\xC3\xA9\r\n0\r\n\r\n", "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(dechunk(c.body), c.expected) << c.name;
}

TEST(UnicodeSpace, TrimsUnicodeWhiteSpaceOnly) {
  // U+00A0, U+3000 and U+2003 go from the ends along with the ASCII ones; the space between x and
  // y stays.
  EXPECT_EQ(trim_unicode_space(" \t\r\n\xC2\xA0\xE3\x80\x80x y\xE2\x80\x83\n"), "x y");
  EXPECT_EQ(trim_unicode_space("\xC2\xA0"), "");
  // The literal is split because "\x8Ba" would be read as a single, longer hex escape.
  EXPECT_EQ(trim_unicode_space("\xE2\x80\x8B"
                               "a"),
            "\xE2\x80\x8B"
            "a");  // zero-width space is not White_Space
  EXPECT_EQ(trim_unicode_space("a\xC2"), "a\xC2");                        // a broken tail stays
  EXPECT_EQ(trim_unicode_space("é"), "é");
}

}  // namespace
}  // namespace vorl::node
