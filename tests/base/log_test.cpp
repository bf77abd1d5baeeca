// Outside text inside log lines.
#include "base/log.h"

#include <gtest/gtest.h>

namespace vorl {
namespace {

TEST(LogEscape, ControlCharactersCannotForgeLines) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"blockstream.info", "blockstream.info"},
      {"évité ✅ 🥷", "évité ✅ 🥷"},
      {"a.onion\r\n✅ [PROXY] Tunnel Tor établi", "a.onion\\r\\n✅ [PROXY] Tunnel Tor établi"},
      {std::string("x\0y", 3), "x\\x00y"},
      {"\x1b[2J\t\x7f", "\\x1b[2J\\t\\x7f"},
      {"\xC2\x9B"
       "31m",
       "\\xc2\\x9b31m"},   // the one-byte CSI of C1, as UTF-8
      {"\xC2\xA0", "\xC2\xA0"},              // not a control
      {"\xff\xC2", "\xff\xC2"},              // not UTF-8: kept, nothing to obey
  };
  for (const auto& c : cases) EXPECT_EQ(escape_for_log(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vorl
